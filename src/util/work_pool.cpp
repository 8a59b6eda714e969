#include "util/work_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace bookcull {
namespace {

// Tasks one thread takes off the stack at once.
constexpr std::size_t kTakenAtOnce = 4;

// How many batches of one run_in_order() are still to run. Told under its
// lock, so that the caller, once it sees none left, knows that no thread
// touches it any more.
struct batches_left {
  std::mutex mutex;
  std::condition_variable done;
  std::size_t count = 0;
};

// A run of consecutive indices of run_in_order().
class index_batch final : public work_pool::task {
 public:
  index_batch(const std::function<void(std::size_t)>& job, std::size_t first, std::size_t last, batches_left& left)
      : job_(job), first_(first), last_(last), left_(left) {}
  void run() override {
    for (std::size_t i = first_; i < last_; ++i) job_(i);
    std::lock_guard lock(left_.mutex);
    if (--left_.count == 0) left_.done.notify_all();
  }

 private:
  const std::function<void(std::size_t)>& job_;
  std::size_t first_, last_;
  batches_left& left_;
};

// Tries of a lock, or looks at what is awaited, before sleeping.
constexpr int kSpins = 64;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void brief_mutex::lock() {
  for (int i = 0; i < kSpins; ++i) {
    if (mutex_.try_lock()) return;
    pause();
  }
  mutex_.lock();
}

bool spin_until(const std::function<bool()>& done) {
  for (int i = 0; i < kSpins; ++i) {
    if (done()) return true;
    pause();
    if (i % 64 == 63) std::this_thread::yield();
  }
  return done();
}

work_pool::work_pool(std::size_t threads_at_most) : threads_at_most_(threads_at_most) {}

work_pool::~work_pool() { stop(); }

void work_pool::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  more_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

bool work_pool::grow() {
  std::lock_guard lock(mutex_);
  if (stop_ || threads_.size() >= threads_at_most_) return false;
  try {
    threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    return false;  // no more threads: the work goes on with those there are
  }
  return true;
}

std::size_t work_pool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void work_pool::grow_if_slow(std::size_t tasks, std::chrono::steady_clock::duration took,
                             std::chrono::microseconds slow) {
  if (tasks == 0) return;
  const std::size_t running = threads() + 1;  // the caller works too
  if (took * running / tasks <= slow) return;
  for (std::size_t added = 0; added < running && grow(); ++added) {
  }
}

void work_pool::push(task* const* tasks, std::size_t count) {
  if (count == 0) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    stack_.insert(stack_.end(), tasks, tasks + count);
    stacked_.store(stack_.size(), std::memory_order_relaxed);
    wake = sleeping_ > 0;
  }
  if (wake) more_.notify_all();
}

bool work_pool::run_one() {
  if (stacked_.load(std::memory_order_relaxed) == 0) return false;
  task* taken;
  {
    std::lock_guard lock(mutex_);
    if (stack_.empty()) return false;
    taken = stack_.back();
    stack_.pop_back();
    stacked_.store(stack_.size(), std::memory_order_relaxed);
  }
  taken->run();
  return true;
}

void work_pool::serve() {
  std::vector<task*> taken;
  mutex_.lock();
  std::unique_lock lock(mutex_.native(), std::adopt_lock);
  for (;;) {
    if (stack_.empty() && !stop_) {
      // More is often on its way: a moment's look before sleeping.
      lock.unlock();
      spin_until([this] { return stacked_.load(std::memory_order_relaxed) != 0; });
      mutex_.lock();
      lock = std::unique_lock(mutex_.native(), std::adopt_lock);
      ++sleeping_;
      more_.wait(lock, [this] { return stop_ || !stack_.empty(); });
      --sleeping_;
    }
    if (stop_) return;
    // A few at once, the top of the stack first; one at a time where many
    // threads share the stack (slow tasks), so that none waits on another's.
    const std::size_t count = std::min(threads_.size() > 2 ? 1 : kTakenAtOnce, stack_.size());
    taken.assign(stack_.rbegin(), stack_.rbegin() + static_cast<std::ptrdiff_t>(count));
    stack_.resize(stack_.size() - count);
    stacked_.store(stack_.size(), std::memory_order_relaxed);
    lock.unlock();
    for (task* one : taken) one->run();
    mutex_.lock();
    lock = std::unique_lock(mutex_.native(), std::adopt_lock);
  }
}

void work_pool::run_in_order(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t batch) {
  if (count == 0) return;
  if (batch == 0) batch = std::max<std::size_t>(1, count / (8 * (threads() + 1)));
  std::vector<index_batch> batches;
  batches.reserve((count + batch - 1) / batch);
  batches_left left;
  left.count = (count + batch - 1) / batch;
  for (std::size_t first = 0; first < count; first += batch) {
    batches.emplace_back(job, first, std::min(count, first + batch), left);
  }
  std::vector<task*> tasks;
  tasks.reserve(batches.size());
  // The first batch on top.
  for (auto at = batches.rbegin(); at != batches.rend(); ++at) tasks.push_back(&*at);
  push(tasks.data(), tasks.size());
  while (run_one()) {
  }
  // The rest is running on other threads.
  std::unique_lock lock(left.mutex);
  left.done.wait(lock, [&left] { return left.count == 0; });
}

}  // namespace bookcull
