// Batches handed from one thread to another in order, with their memory
// used again: the thread that fills a batch hands it over and gets an empty
// one back, made of a batch given back before when there is one; the thread
// that takes a batch gives it back once done with it. At most `at_most`
// batches wait to be taken: the filling thread waits while that many do.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace bookcull {

// `batch` is movable and has clear(), which empties it and keeps its memory.
template <typename batch>
class batch_queue {
 public:
  explicit batch_queue(std::size_t at_most) : at_most_(at_most) {}

  // An empty batch to fill.
  batch spare() {
    std::lock_guard lock(mutex_);
    return spare_locked();
  }

  // Hands `full` over, once fewer than `at_most` wait; returns an empty
  // batch to fill next.
  batch hand_over(batch full) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return full_.size() < at_most_; });
    full_.push_back(std::move(full));
    batch next = spare_locked();
    lock.unlock();
    ready_.notify_one();
    return next;
  }

  // The batch handed over first of those not yet taken, once there is one.
  batch take() {
    batch taken;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return !full_.empty(); });
      taken = std::move(full_.front());
      full_.erase(full_.begin());
    }
    space_.notify_one();
    return taken;
  }

  // A batch taken and done with: its memory goes to a batch filled later.
  void give_back(batch done) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(done));
  }

 private:
  batch spare_locked() {
    batch empty;
    if (!spare_.empty()) {
      empty = std::move(spare_.back());
      spare_.pop_back();
    }
    empty.clear();
    return empty;
  }

  const std::size_t at_most_;
  std::vector<batch> full_, spare_;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
};

}  // namespace bookcull
