// A pool of threads that share one stack of tasks: the scan's listings,
// and per-file jobs (a file's size, its bytes) run in batches.
//
// The caller's own thread is one of the workers: it takes tasks from the
// stack while it waits for what it needs, so that a pool of one thread
// keeps both cores busy. Tasks go on the stack many at a time and are taken
// last first; a thread sleeps only while the stack is empty, so that on a
// fast disk no task costs a wake-up of its own.
//
// Per-file jobs:
//
//   std::vector<std::uint64_t> sizes(files.size());
//   pool.run_in_order(files.size(), [&](std::size_t i) { sizes[i] = size_of(files[i]); });
//
// runs the job for every index, on the pool's threads and the caller's, in
// batches of consecutive indices, and returns when every one has run. Each
// job writes its own result by its index, so the results are in input order
// whichever thread ran which. The job must be safe to run on several
// threads at once for different indices.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bookcull {

// A mutex for short stretches of work between threads: it tries for a
// moment before it sleeps, since the thread that holds it lets go sooner
// than a sleep and a wake-up take.
class brief_mutex {
 public:
  void lock();
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }
  // The mutex itself, held: for waiting on a condition variable.
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Waits a moment for `done()` to come true without sleeping: true when it
// did.
bool spin_until(const std::function<bool()>& done);

class work_pool {
 public:
  // A piece of work on the stack. Whoever takes it runs it once; it
  // outlives its time on the stack.
  class task {
   public:
    virtual void run() = 0;

   protected:
    ~task() = default;
  };

  // No thread yet: grow() starts them, up to `threads_at_most`.
  explicit work_pool(std::size_t threads_at_most);
  ~work_pool();
  work_pool(const work_pool&) = delete;
  work_pool& operator=(const work_pool&) = delete;

  // Starts one more thread, while fewer than the most run and the system
  // gives one. Whether it did.
  bool grow();
  std::size_t threads() const;

  // After a batch of `tasks` tasks that took `took` on the pool's threads
  // and the caller's: when each kept its thread longer than `slow` (calls
  // that wait on a network share rather than work), the pool doubles,
  // within its most, so that more of them wait at once.
  void grow_if_slow(std::size_t tasks, std::chrono::steady_clock::duration took, std::chrono::microseconds slow);

  // Puts `count` tasks on the stack at once; the last is taken first.
  void push(task* const* tasks, std::size_t count);

  // Lets every thread finish the tasks in its hands and stop; what is left
  // on the stack is never run. Waits for them.
  void stop();

  // Runs one task from the stack on the calling thread; false when there
  // was none.
  bool run_one();

  // Runs `job(i)` for every i below `count`, `batch` at a time (0: a size
  // that suits the number of threads), and returns when all have run.
  void run_in_order(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t batch = 0);

 private:
  void serve();

  const std::size_t threads_at_most_;
  mutable brief_mutex mutex_;
  std::condition_variable more_;  // a task on the stack, or the end
  std::vector<task*> stack_;
  std::atomic<std::size_t> stacked_{0};  // the stack's size, for a look without the lock
  std::size_t sleeping_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bookcull
