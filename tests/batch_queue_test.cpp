#include "util/batch_queue.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

struct numbers {
  std::vector<int> values;
  void clear() { values.clear(); }
};

// What one thread hands over, the other takes in the same order, and never
// more than `at_most` wait between them.
TEST(BatchQueue, TakesInOrderWithAtMostSoManyWaiting) {
  for (const std::size_t at_most : {std::size_t{1}, std::size_t{3}}) {
    batch_queue<numbers> queue(at_most);
    std::atomic<int> handed{0}, taken{0};
    std::atomic<bool> too_many{false};
    constexpr int kBatches = 2000;
    std::thread filler([&] {
      numbers filling = queue.spare();
      for (int b = 0; b < kBatches; ++b) {
        EXPECT_TRUE(filling.values.empty());
        filling.values = {b, b + 1};
        filling = queue.hand_over(std::move(filling));
        if (++handed - taken > static_cast<int>(at_most) + 1) too_many = true;
      }
    });
    for (int b = 0; b < kBatches; ++b) {
      numbers got = queue.take();
      ++taken;
      ASSERT_EQ(got.values, (std::vector<int>{b, b + 1})) << at_most;
      queue.give_back(std::move(got));
    }
    filler.join();
    EXPECT_FALSE(too_many) << at_most;
  }
}

// A batch given back is handed out again emptied, with its memory.
TEST(BatchQueue, ABatchGivenBackIsFilledAgainWithItsMemory) {
  batch_queue<numbers> queue(4);
  numbers first = queue.spare();
  first.values.assign(1000, 7);
  const int* memory = first.values.data();
  numbers second = queue.hand_over(std::move(first));
  EXPECT_TRUE(second.values.empty());
  numbers got = queue.take();
  EXPECT_EQ(got.values.data(), memory);
  queue.give_back(std::move(got));
  numbers again = queue.hand_over(std::move(second));
  EXPECT_TRUE(again.values.empty());
  EXPECT_EQ(again.values.data(), memory);
  EXPECT_GE(again.values.capacity(), 1000u);
}

}  // namespace
}  // namespace bookcull
