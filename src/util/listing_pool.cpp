#include "util/listing_pool.h"

#include <system_error>
#include <utility>

namespace bookcull {
namespace {

// Folders opened ahead of the walk and not yet taken by it, at most: each
// holds a handle and its listing.
constexpr std::size_t kAheadAtMost = 256;
// Listings in a row that keep the walk waiting before another thread joins.
constexpr std::size_t kSlowInARow = 2;
// A listing of more entries than this may take longer, in proportion.
constexpr std::size_t kEntriesOfASlowListing = 256;

}  // namespace

listing_pool::listing_pool(file_system& os, lister list, entry_rule enters, std::size_t listers_at_most,
                           std::chrono::microseconds slow)
    : os_(os), list_(std::move(list)), enters_(std::move(enters)), listers_at_most_(listers_at_most), slow_(slow) {}

listing_pool::~listing_pool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // The walk takes or drops everything; should it have ended early, nothing
  // stays open.
  for (folder& left : folders_) {
    if (left.now == folder::state::ready && left.handle) os_.close_folder(left.handle);
  }
}

bool listing_pool::walk_order::operator()(const folder* a, const folder* b) const {
  const folder* x = a;
  const folder* y = b;
  while (x->depth > y->depth) x = x->parent;
  while (y->depth > x->depth) y = y->parent;
  if (x == y) return a->depth < b->depth;  // a folder comes before what is below it
  while (x->parent != y->parent) {
    x = x->parent;
    y = y->parent;
  }
  return x->entry < y->entry;
}

listing_pool::folder* listing_pool::make(folder* parent, std::size_t entry) {
  folder* made;
  if (free_.empty()) {
    made = &folders_.emplace_back();
  } else {
    made = free_.back();
    free_.pop_back();
  }
  made->parent = parent;
  made->depth = parent == nullptr ? 0 : parent->depth + 1;
  made->entry = static_cast<std::uint32_t>(entry);
  return made;
}

void listing_pool::free(folder* unused) {
  // The listing keeps its memory, and its names theirs, for the next one.
  unused->handle = {};
  unused->id = {};
  unused->parent = nullptr;
  unused->now = folder::state::walk;
  unused->list_state = folder::listed::not_tried;
  unused->planned = false;
  unused->next_wanted = 0;
  unused->ahead.clear();
  free_.push_back(unused);
}

listing_pool::folder* listing_pool::start(folder_handle handle, const file_id& id, std::vector<dir_entry>& listing) {
  std::lock_guard lock(mutex_);
  folder* root = make(nullptr, 0);
  root->handle = handle;
  root->id = id;
  root->listing.swap(listing);
  root->list_state = folder::listed::yes;
  on_walk_.push_back(root);
  return root;
}

void listing_pool::plan(folder* listed, std::size_t from) {
  listed->planned = true;
  listed->ahead.assign(listed->listing.size(), nullptr);
  bool any = false;
  for (std::size_t entry = from; entry < listed->listing.size(); ++entry) {
    if (listed->listing[entry].kind == entry_kind::regular) continue;
    folder* sub = make(listed, entry);
    sub->now = folder::state::queued;
    listed->ahead[entry] = sub;
    queue_.insert(sub);
    any = true;
  }
  if (any) work_.notify_all();
}

listing_pool::folder* listing_pool::open(folder* parent, std::size_t entry) {
  walk_began_ = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  parent->next_wanted = entry + 1;
  folder* child = parent->planned ? std::exchange(parent->ahead[entry], nullptr) : nullptr;
  bool open_now = false;
  if (child == nullptr) {
    child = make(parent, entry);
    open_now = true;
  } else if (child->now == folder::state::queued) {
    // Not started: the walk needs it now, and opens it itself.
    queue_.erase(child);
    child->now = folder::state::walk;
    open_now = true;
  } else {
    ready_.wait(lock, [child] { return child->now != folder::state::working; });
    child->now = folder::state::walk;
    --opened_ahead_;
    work_.notify_one();
  }
  lock.unlock();
  if (open_now) child->handle = os_.open_folder(parent->handle, parent->listing[entry].name, child->id).value_or({});
  if (!child->handle) waited(std::chrono::steady_clock::now() - walk_began_, 0);
  return child;
}

bool listing_pool::list(folder* child) {
  if (child->list_state == folder::listed::not_tried) {
    child->list_state = list_(child->handle, child->listing) ? folder::listed::yes : folder::listed::failed;
  }
  const bool listed = child->list_state == folder::listed::yes;
  if (listed) {
    std::lock_guard lock(mutex_);
    on_walk_.push_back(child);
    if (!threads_.empty() && !child->planned) {
      claimed_.insert(child->id);
      plan(child, 0);
    }
  }
  waited(std::chrono::steady_clock::now() - walk_began_, child->listing.size());
  return listed;
}

void listing_pool::finish(folder* done) {
  std::unique_lock lock(mutex_);
  if (!on_walk_.empty() && on_walk_.back() == done) on_walk_.pop_back();
  drop(lock, done);
}

void listing_pool::drop_ahead(std::unique_lock<std::mutex>& lock, folder* dropped) {
  for (folder*& sub : dropped->ahead) {
    if (sub == nullptr) continue;
    folder* gone = std::exchange(sub, nullptr);
    if (gone->now == folder::state::queued) {
      queue_.erase(gone);
      free(gone);
      continue;
    }
    // Opened through this folder's handle, which must stay open until then.
    ready_.wait(lock, [gone] { return gone->now != folder::state::working; });
    --opened_ahead_;
    drop(lock, gone);
  }
  work_.notify_all();
}

void listing_pool::drop(std::unique_lock<std::mutex>& lock, folder* dropped) {
  drop_ahead(lock, dropped);
  if (dropped->handle) os_.close_folder(dropped->handle);
  free(dropped);
}

void listing_pool::waited(std::chrono::steady_clock::duration waited, std::size_t entries) {
  if (listers_at_most_ == 0) return;
  if (waited <= slow_ + slow_ * entries / kEntriesOfASlowListing) {
    slow_in_a_row_ = 0;
    return;
  }
  if (++slow_in_a_row_ < kSlowInARow || threads_.size() >= listers_at_most_) return;
  slow_in_a_row_ = 0;
  std::lock_guard lock(mutex_);
  try {
    threads_.emplace_back([this] { list_ahead(); });
  } catch (const std::system_error&) {
    return;  // no more threads: the walk goes on with those it has
  }
  if (threads_.size() > 1) return;
  // The first: from now on the folders of the walk are listed ahead, from
  // where the walk stands in each.
  for (folder* walked : on_walk_) {
    claimed_.insert(walked->id);
    if (!walked->planned) plan(walked, walked->next_wanted);
  }
}

std::size_t listing_pool::listers() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void listing_pool::list_ahead() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || (!queue_.empty() && opened_ahead_ < kAheadAtMost); });
    if (stop_) return;
    folder* next = *queue_.begin();
    queue_.erase(queue_.begin());
    next->now = folder::state::working;
    ++opened_ahead_;
    // The parent stays open and its listing unchanged while this is
    // working: the walk waits for it before it drops or finishes the parent.
    const folder* parent = next->parent;
    lock.unlock();
    file_id id;
    const folder_handle handle = os_.open_folder(parent->handle, parent->listing[next->entry].name, id).value_or({});
    lock.lock();
    next->handle = handle;
    next->id = id;
    // A folder already listed ahead through another path (a link, an alias)
    // is not listed again, nor what is below it: that bounds the work ahead
    // on trees that loop. The walk lists it, should it take it.
    if (handle && claimed_.insert(id).second) {
      lock.unlock();
      // What the walk will not enter is left to it, unlisted.
      if (!enters_(handle, id, parent->id)) {
        lock.lock();
        next->now = folder::state::ready;
        ready_.notify_all();
        continue;
      }
      const bool listed = list_(handle, next->listing);
      lock.lock();
      next->list_state = listed ? folder::listed::yes : folder::listed::failed;
      if (listed) plan(next, 0);
    }
    next->now = folder::state::ready;
    ready_.notify_all();
  }
}

}  // namespace bookcull
