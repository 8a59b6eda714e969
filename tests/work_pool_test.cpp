// The pool's per-file jobs: every index run once, each result where its
// index says, on one thread or several, however long each job takes.

#include "util/work_pool.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

TEST(WorkPool, JobsRunOnceEachWithTheirResultsInInputOrder) {
  struct {
    const char* name;
    std::size_t threads;
    std::size_t count;
    std::size_t batch;
    int most_micros;  // each job waits up to this
    std::size_t fewest_threads_used;
  } const cases[] = {
      {"the caller alone", 0, 1000, 0, 0, 1},
      {"nothing to do", 2, 0, 0, 0, 0},
      {"one job", 1, 1, 0, 0, 1},
      {"two threads, random waits", 1, 400, 0, 200, 2},
      {"many threads, one a batch", 8, 300, 1, 100, 2},
      {"batches larger than the jobs", 3, 10, 64, 50, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    work_pool pool(c.threads);
    // The pool is built with room for c.threads threads and each grow() call must succeed up to
    // that bound; the "caller alone" case grows none.
    for (std::size_t i = 0; i < c.threads; ++i) ASSERT_TRUE(pool.grow());
    std::vector<std::uint64_t> results(c.count, 0);
    std::vector<int> runs(c.count, 0);
    std::mutex threads_mutex;
    std::set<std::thread::id> threads_used;
    pool.run_in_order(
        c.count,
        [&](std::size_t i) {
          if (c.most_micros > 0) {
            // thread_local gives each thread its own generator, seeded once, so no generator state
            // is shared across threads.
            thread_local std::minstd_rand random(std::random_device{}());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % c.most_micros));
          }
          // Each index gives a distinct value (index 3 gives 16), so a result written to the wrong
          // slot fails the check below.
          results[i] = i * i + 7;
          ++runs[i];
          // Several threads insert into the one set, so it needs the lock.
          std::lock_guard lock(threads_mutex);
          threads_used.insert(std::this_thread::get_id());
        },
        c.batch);
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(runs[i], 1) << "job " << i;
      ASSERT_EQ(results[i], i * i + 7) << "job " << i;
    }
    EXPECT_GE(threads_used.size(), c.fewest_threads_used);
    // The caller thread can run jobs too: with zero threads grown, exactly one thread is still
    // seen.
    EXPECT_LE(threads_used.size(), c.threads + 1);
  }
}

TEST(WorkPool, GrowsUpToItsBound) {
  work_pool pool(2);
  EXPECT_EQ(pool.threads(), 0u);
  EXPECT_TRUE(pool.grow());
  EXPECT_TRUE(pool.grow());
  // The bound of 2 is reached, so a third thread is refused.
  EXPECT_FALSE(pool.grow());
  EXPECT_EQ(pool.threads(), 2u);
  pool.stop();
  EXPECT_FALSE(pool.grow()) << "a stopped pool starts no thread";
}

}  // namespace
}  // namespace bookcull
