#include "util/listing_pool.h"

#include <algorithm>
#include <utility>

namespace bookcull {
namespace {

// Entries listed ahead of the walk and not yet taken by it, beyond which
// the pool's threads wait: what the walk has not come to costs memory.
constexpr std::size_t kEntriesAheadAtMost = std::size_t{1} << 13;
// Listings in a row that keep the walk waiting before another thread joins.
constexpr std::size_t kSlowInARow = 2;
// A listing of more entries than this may take longer, in proportion.
constexpr std::size_t kEntriesOfASlowListing = 256;
// The folders after the one the walk wants that go back on top of the stack
// while listings are slow.
constexpr std::size_t kWantedSoon = 8;
// Records the walk is done with, given back at once; records a thread takes
// at once.
constexpr std::size_t kReturnedAtOnce = 64;
constexpr std::size_t kRecordsAtOnce = 32;
// The records of a folder's sub-folders made at once, ahead of the walk.
constexpr std::size_t kRecordsOfAFolderAtOnce = 256;
// Bytes of the listings that spare records keep the memory of, at most.
constexpr std::size_t kListingsKept = std::size_t{1} << 19;

// A wide folder makes records for its sub-folders 256 at a time.
static_assert(sizeof(listing_pool::folder) <= 192, "a folder record of the pool costs 192 bytes at most");

std::atomic<std::uint64_t> pools_made{0};

// A thread's spare records, and the pool they belong to.
struct spare_records {
  std::uint64_t pool = 0;
  std::vector<void*> records;
};
thread_local spare_records spares;

// Never 0, which marks an empty slot.
std::uint64_t hash_of(const file_id& id) {
  std::uint64_t mixed = (id.inode ^ (id.inode_high * 0xc2b2ae3d27d4eb4full) ^ (id.device * 0x9e3779b97f4a7c15ull));
  mixed ^= mixed >> 33;
  mixed *= 0xff51afd7ed558ccdull;
  mixed ^= mixed >> 33;
  return mixed | 1;
}

}  // namespace

listing_pool::listing_pool(file_system& os, lister list, judge judge_folder, std::size_t threads_at_first,
                           std::size_t threads_at_most, std::chrono::microseconds slow)
    : os_(os),
      list_(std::move(list)),
      judge_(std::move(judge_folder)),
      threads_at_most_(threads_at_most),
      slow_(slow),
      serial_(++pools_made),
      walk_thread_(std::this_thread::get_id()),
      pool_(threads_at_most) {
  for (std::size_t i = 0; i < threads_at_first; ++i) threads_ += pool_.grow();
  ahead_at_most_.store(kEntriesAheadAtMost * std::max<std::size_t>(1, threads_), std::memory_order_relaxed);
}

bool listing_pool::claimed_part::insert(std::uint32_t hash) {
  // At most seven slots in eight used: a probe reads the hashes in a row,
  // a few cache lines at most.
  if (8 * (used + 1) > 7 * slots.size()) {
    std::vector<std::uint32_t> old(std::max<std::size_t>(64, 2 * slots.size()), 0);
    old.swap(slots);
    used = 0;
    for (const std::uint32_t kept : old) {
      if (kept != 0) insert(kept);
    }
  }
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    if (slots[at] == hash) return false;
    if (slots[at] == 0) {
      slots[at] = hash;
      ++used;
      return true;
    }
  }
}

bool listing_pool::claim(const file_id& id) {
  const std::uint64_t hash = hash_of(id);
  claimed_part& part = claimed_[hash >> 58];
  std::lock_guard lock(part.mutex);
  return part.insert(static_cast<std::uint32_t>(hash) | 1u);
}

listing_pool::folder* listing_pool::spare_record() {
  if (spares.pool != serial_) {
    spares.pool = serial_;
    spares.records.clear();
  }
  if (spares.records.empty()) {
    std::lock_guard lock(mutex_);
    while (spares.records.size() < kRecordsAtOnce && !free_.empty()) {
      spares.records.push_back(free_.back());
      free_.pop_back();
    }
    while (spares.records.size() < kRecordsAtOnce) {
      folder& made = folders_.emplace_back();
      made.pool = this;
      spares.records.push_back(&made);
    }
  }
  auto* record = static_cast<folder*>(spares.records.back());
  spares.records.pop_back();
  listings_kept_.fetch_sub(record->listing.memory(), std::memory_order_relaxed);
  return record;
}

listing_pool::~listing_pool() {
  {
    std::lock_guard lock(room_mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  pool_.stop();
  // What the walk passed over may still have folders open below it, whose
  // sub-folders no thread came to.
  for (folder& left : folders_) {
    if (left.handle) os_.close_folder(left.handle);
  }
}

listing_pool::folder* listing_pool::make(folder* parent, std::uint32_t entry) {
  folder* made = spare_record();
  made->parent = parent;
  made->entry = entry;
  made->id = {};
  made->handle = {};
  made->how = reached::unopened;
  made->verdict = 0;
  made->unopened_below.store(0, std::memory_order_relaxed);
  made->abandoned.store(false, std::memory_order_relaxed);
  made->below.clear();
  made->sub_folders = 0;
  made->next_entry = 0;
  // Last: from here on a thread may take it. (The listing keeps its memory,
  // and its names theirs, for the next one.)
  made->state.store(folder::queued, std::memory_order_release);
  return made;
}

listing_pool::folder* listing_pool::start(folder_handle handle, const file_id& id, folder_listing& listing) {
  folder* root = make(nullptr, 0);
  claim(id);
  root->state.store(folder::taken, std::memory_order_relaxed);
  root->id = id;
  root->handle = handle;
  std::swap(root->listing, listing);
  root->how = reached::listed;
  list_now(root, false);
  taken_by_walk(root);
  root->state.store(folder::ready, std::memory_order_release);
  return root;
}

void listing_pool::folder::run() {
  if (pool->walk_thread_ != std::this_thread::get_id() && !pool->room_ahead()) {
    // Far enough ahead: wait for the walk to catch up, or take it itself.
    std::unique_lock lock(pool->room_mutex_);
    pool->waiting_for_room_.fetch_add(1, std::memory_order_seq_cst);
    pool->room_.wait(lock, [this] { return pool->stopping_ || pool->room_ahead(); });
    pool->waiting_for_room_.fetch_sub(1, std::memory_order_relaxed);
    if (pool->stopping_) return;
  }
  std::uint32_t expected = queued;
  if (!state.compare_exchange_strong(expected, taken, std::memory_order_acquire)) return;
  pool->reach(this);
}

bool listing_pool::room_ahead() const {
  return entries_ahead_.load(std::memory_order_relaxed) < ahead_at_most_.load(std::memory_order_relaxed);
}

void listing_pool::opened_one_below(folder* parent) {
  if (parent->unopened_below.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    os_.close_folder(parent->handle);
    parent->handle = {};
  }
}

void listing_pool::reach(folder* f) {
  folder* const parent = f->parent;
  if (parent->abandoned.load(std::memory_order_acquire)) {
    f->abandoned.store(true, std::memory_order_relaxed);
    opened_one_below(parent);
    publish(f);
    return;
  }
  // The parent's listing stays as it is until the walk is done with every
  // folder below it; its handle, until the last of them is opened.
  const dir_entry& entry = parent->listing[f->entry];
  const result<folder_handle> opened = os_.open_folder(parent->handle, std::string(entry.name), f->id);
  opened_one_below(parent);
  if (opened) {
    f->handle = *opened;
    const judgement judged = judge_(f->handle, f->id, parent->id, entry);
    f->verdict = judged.verdict;
    const bool first = judged.enters && claim(f->id);
    if (!judged.enters) {
      f->how = reached::not_entered;
      os_.close_folder(f->handle);
      f->handle = {};
    } else if (!first) {
      // Listed already through another way (a link, an alias), or being
      // listed: not again, nor what is below it, which bounds the work on
      // trees that loop. The walk lists it, should it take it.
      f->how = reached::unlisted;
    } else {
      list_now(f, true);
    }
  }
  publish(f);
}

void listing_pool::publish(folder* f) {
  f->state.store(folder::ready, std::memory_order_seq_cst);
  if (walk_waits_for_.load(std::memory_order_seq_cst) == f) {
    // Taken and let go, so that the walk is either asleep already or sees
    // the folder ready before it sleeps.
    { std::lock_guard lock(walk_mutex_); }
    walk_wakes_.notify_one();
  }
}

void listing_pool::list(folder* unlisted) {
  list_now(unlisted, true);
  if (unlisted->how == reached::listed) taken_by_walk(unlisted);
}

void listing_pool::list_now(folder* f, bool list_it) {
  if (list_it && !list_(f->handle, f->listing)) {
    f->how = reached::failed;
    os_.close_folder(f->handle);
    f->handle = {};
    return;
  }
  f->how = reached::listed;
  entries_ahead_.fetch_add(f->listing.size(), std::memory_order_relaxed);
  std::uint32_t folders_below = 0;
  for (const dir_entry& entry : f->listing) folders_below += entry.kind != entry_kind::regular;
  if (folders_below == 0) {
    os_.close_folder(f->handle);
    f->handle = {};
    return;
  }
  f->unopened_below.store(folders_below, std::memory_order_relaxed);
  f->sub_folders = folders_below;
  f->next_entry = 0;
  make_below(f);
}

void listing_pool::make_below(folder* f) {
  // A few at a time: a wide folder (tens of thousands of sub-folders) would
  // otherwise cost a record each at once, long before the walk comes to
  // most of them.
  const std::size_t made_before = f->below.size();
  const std::size_t more = std::min<std::size_t>(kRecordsOfAFolderAtOnce, f->sub_folders - made_before);
  for (std::uint32_t at = f->next_entry; f->below.size() < made_before + more; ++at) {
    if (f->listing[at].kind != entry_kind::regular) {
      f->below.push_back(make(f, at));
      f->next_entry = at + 1;
    }
  }
  if (threads_at_most_ == 0) return;  // the walk comes to each itself
  // The first on top: the walk wants it first.
  thread_local std::vector<work_pool::task*> tasks;
  tasks.assign(f->below.rbegin(), f->below.rbegin() + static_cast<std::ptrdiff_t>(more));
  pool_.push(tasks.data(), tasks.size());
}

listing_pool::folder* listing_pool::sub_folder(folder* parent, std::size_t k) {
  const auto began = std::chrono::steady_clock::now();
  // Half of those made still ahead: the next few made, so that threads list
  // ahead of the walk there too.
  if (parent->below.size() < parent->sub_folders && k + kRecordsOfAFolderAtOnce / 2 >= parent->below.size()) {
    make_below(parent);
  }
  folder* const f = parent->below[k];
  if (threads_ > 1) {
    // Listings are slow and threads many: the next few folders the walk
    // will want go back on top of the stack, so that a thread that comes
    // free takes those rather than one far ahead.
    thread_local std::vector<work_pool::task*> next;
    next.clear();
    const std::size_t last = std::min(parent->below.size(), k + 1 + kWantedSoon);
    for (std::size_t at = last; at-- > k + 1;) {
      if (parent->below[at]->state.load(std::memory_order_relaxed) == folder::queued) next.push_back(parent->below[at]);
    }
    pool_.push(next.data(), next.size());
  }
  std::uint32_t expected = folder::queued;
  if (f->state.compare_exchange_strong(expected, folder::taken, std::memory_order_acquire)) {
    reach(f);
  } else {
    const auto is_ready = [f] { return f->state.load(std::memory_order_acquire) == folder::ready; };
    while (!is_ready()) {
      // Another thread has it: meanwhile, while listings are fast, what is
      // next on the stack, or a moment's wait, which is usually enough. (A
      // slow listing taken now could keep the walk long after it is ready.)
      if (threads_ <= 1 && room_ahead() && pool_.run_one()) continue;
      if (spin_until(is_ready)) break;
      std::unique_lock lock(walk_mutex_);
      walk_waits_for_.store(f, std::memory_order_seq_cst);
      walk_wakes_.wait(lock, [f] { return f->state.load(std::memory_order_seq_cst) == folder::ready; });
      walk_waits_for_.store(nullptr, std::memory_order_relaxed);
    }
  }
  waited(std::chrono::steady_clock::now() - began, f->how == reached::listed ? f->listing.size() : 0);
  if (f->how == reached::listed) taken_by_walk(f);
  return f;
}

void listing_pool::taken_by_walk(folder* taken) {
  const std::size_t before = entries_ahead_.fetch_sub(taken->listing.size(), std::memory_order_relaxed);
  const std::size_t at_most = ahead_at_most_.load(std::memory_order_relaxed);
  if (before >= at_most && before - taken->listing.size() < at_most &&
      waiting_for_room_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard lock(room_mutex_); }
    room_.notify_all();
  }
}

void listing_pool::finish(folder* done) { recycle(done); }

void listing_pool::pass_over(folder* passed) {
  if (passed->how != reached::listed && passed->how != reached::unlisted) {
    recycle(passed);
    return;
  }
  // Threads may still be at work below it: its record stays to the end.
  passed->abandoned.store(true, std::memory_order_release);
  // The sub-folders not made yet are never opened: its handle closes once
  // those made are.
  if (const auto unmade = static_cast<std::uint32_t>(passed->sub_folders - passed->below.size()); unmade > 0) {
    passed->sub_folders = static_cast<std::uint32_t>(passed->below.size());
    if (passed->unopened_below.fetch_sub(unmade, std::memory_order_acq_rel) == unmade) {
      os_.close_folder(passed->handle);
      passed->handle = {};
    }
  }
  if (passed->how == reached::unlisted) {
    os_.close_folder(passed->handle);
    passed->handle = {};
  }
}

void listing_pool::recycle(folder* done) {
  const std::size_t memory = done->listing.memory();
  if (listings_kept_.load(std::memory_order_relaxed) + memory <= kListingsKept) {
    listings_kept_.fetch_add(memory, std::memory_order_relaxed);
  } else {
    done->listing = folder_listing();
  }
  returned_.push_back(done);
  if (returned_.size() < kReturnedAtOnce) return;
  std::lock_guard lock(mutex_);
  free_.insert(free_.end(), returned_.begin(), returned_.end());
  returned_.clear();
}

void listing_pool::waited(std::chrono::steady_clock::duration waited, std::size_t entries) {
  if (threads_ == 0) return;
  if (waited <= slow_ + slow_ * entries / kEntriesOfASlowListing) {
    slow_in_a_row_ = 0;
    return;
  }
  if (++slow_in_a_row_ < kSlowInARow) return;
  slow_in_a_row_ = 0;
  if (!pool_.grow()) return;
  ++threads_;
  // Each thread may list as far ahead as the first.
  ahead_at_most_.store(kEntriesAheadAtMost * threads_, std::memory_order_relaxed);
}

}  // namespace bookcull
