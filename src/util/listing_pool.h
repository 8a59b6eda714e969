// Opening and listing the folders of the walk on every thread of a work
// pool at once. Each folder listed puts its sub-folders, to be opened
// through it, on the pool's stack all at once; whichever thread comes to one
// opens it, judges it and lists it. The walk takes the folders in its own
// order (depth first, in listing order) and decides everything about them
// itself, so that what it finds, and in what order, does not depend on
// which thread listed what. A thread waits only when the walk has nothing
// to take; when listings keep the walk waiting (a network share) the pool
// grows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_id.h"
#include "platform/file_system.h"
#include "util/work_pool.h"

namespace bookcull {

class listing_pool {
 public:
  // What became of a folder once a thread came to it.
  enum class reached : unsigned char {
    unopened,     // it could not be opened
    not_entered,  // the judge said the walk does not enter it; closed
    listed,       // opened, judged and listed (`listing`); closed
    unlisted,     // opened and judged, but not listed: list() lists it; open until then
    failed,       // opened and judged, but its listing failed; closed
  };

  // One folder of the walk. What the walk reads once it has it: `id`,
  // `how`, `verdict` and `listing`.
  struct folder final : work_pool::task {
    file_id id;
    folder_listing listing;
    reached how = reached::unopened;
    std::uint8_t verdict = 0;  // the judge's

    void run() override;

   private:
    friend class listing_pool;
    // (The members are in an order that leaves no room between them: a wide
    // folder makes records for its sub-folders 256 at a time.)
    std::atomic<bool> abandoned{false};  // the walk passed it over: nothing below it is opened
    // Queued on the pool's stack; taken by one thread; ready for the walk.
    // A record is taken by whoever turns it from queued to taken, once:
    // the stack may hold it more than once (a record used again), and the
    // walk may take it before a thread of the pool comes to it.
    enum : std::uint32_t { queued, taken, ready };
    std::atomic<std::uint32_t> state{ready};
    listing_pool* pool = nullptr;  // set once, when the record is made: a stale place on the stack reads it
    folder* parent = nullptr;
    folder_handle handle;
    std::vector<folder*> below;                    // the records of its sub-folders made so far, in listing order
    std::uint32_t sub_folders = 0;                 // how many it has
    std::uint32_t next_entry = 0;                  // the place in its listing after the last made
    std::uint32_t entry = 0;                       // its place in the parent's listing
    std::atomic<std::uint32_t> unopened_below{0};  // its handle closes when no sub-folder is left to open
  };

  // Lists an open folder as the walk wants it: true when it could.
  using lister = std::function<bool(folder_handle, folder_listing&)>;
  // Judges the folder just opened as `handle`, with the identity `id`,
  // reached as `entry` of the folder `parent_id`: whether the walk enters it
  // (else it is not listed), and a byte of its own that the walk reads in
  // `verdict`. Called on any thread.
  struct judgement {
    bool enters = true;
    std::uint8_t verdict = 0;
  };
  using judge = std::function<judgement(folder_handle, const file_id& id, const file_id& parent_id, const dir_entry&)>;

  // `threads_at_most` threads besides the walk's own (0: the walk lists
  // everything itself); `threads_at_first` of them start at once, and the
  // others one at a time while listings keep the walk waiting longer than
  // `slow` (a little more for a large folder; with 0 every wait is slow).
  listing_pool(file_system& os, lister list, judge judge_folder, std::size_t threads_at_first,
               std::size_t threads_at_most, std::chrono::microseconds slow);
  ~listing_pool();
  listing_pool(const listing_pool&) = delete;
  listing_pool& operator=(const listing_pool&) = delete;

  // The folder `id` was walked before: it is not listed ahead. Before
  // start().
  void walked_before(const file_id& id) { claim(id); }

  // The chosen folder, open as `handle` and already listed into `listing`
  // (taken over). The walk's first folder.
  folder* start(folder_handle handle, const file_id& id, folder_listing& listing);

  // The `k`th sub-folder (not regular file) of the listing of `parent`,
  // reached: opened, judged and listed, by another thread or now.
  folder* sub_folder(folder* parent, std::size_t k);

  // Lists `unlisted` (reached::unlisted) now: afterwards it is listed or
  // failed.
  void list(folder* unlisted);

  // The walk is done with `done` and everything it took below it.
  void finish(folder* done);
  // The walk does not enter `passed`: nothing below it is listed any more.
  void pass_over(folder* passed);

  // How many threads list besides the walk's.
  std::size_t threads() const { return threads_; }

 private:
  folder* make(folder* parent, std::uint32_t entry);
  // Opens, judges and lists `f`, which this thread took.
  void reach(folder* f);
  // Takes `f`'s listing (listing it first when `list_it`) and puts its
  // sub-folders on the stack.
  void list_now(folder* f, bool list_it);
  // Makes the records of the next few sub-folders of `f` and puts them on
  // the stack.
  void make_below(folder* f);
  // One sub-folder less to open below `parent`.
  void opened_one_below(folder* parent);
  void recycle(folder* done);
  // Whether the pool's threads may list more ahead of the walk.
  bool room_ahead() const;
  // The walk took the listed folder `taken`: its entries are no longer
  // ahead of it.
  void taken_by_walk(folder* taken);
  // Tells the walk, should it wait for `f`, that it is ready.
  void publish(folder* f);
  void waited(std::chrono::steady_clock::duration waited, std::size_t entries);

  file_system& os_;
  const lister list_;
  const judge judge_;
  const std::size_t threads_at_most_;
  const std::chrono::microseconds slow_;

  brief_mutex mutex_;              // guards the two that follow
  std::deque<folder> folders_;     // every folder record, used or free
  std::vector<folder*> free_;      // records the walk is done with
  std::vector<folder*> returned_;  // the walk's finished records, given back to `free_` in batches
  // Folders listed (or being listed) already, by a hash of their identity
  // (4 bytes a folder: two folders whose hashes meet cost only that the
  // walk lists the second itself), in parts, each with a lock of its own,
  // so that threads seldom wait for one. A part is chosen by the hash's
  // high bits and keeps its low ones.
  struct claimed_part {
    brief_mutex mutex;
    std::vector<std::uint32_t> slots;  // open addressing; 0 is empty
    std::size_t used = 0;
    bool insert(std::uint32_t hash);
  };
  static constexpr std::size_t kClaimedParts = 64;
  claimed_part claimed_[kClaimedParts];
  // Whether `id` was not claimed before; claims it.
  bool claim(const file_id& id);
  // Records for this thread's listings, taken from `free_` a batch at a
  // time. Those of a pool that is gone are never used: each pool has a
  // number of its own.
  folder* spare_record();
  const std::uint64_t serial_;
  // The entries of earlier listings whose memory spare records keep: a
  // few, so that a wide tree does not keep a listing's memory for every
  // folder.
  std::atomic<std::size_t> listings_kept_{0};
  std::size_t slow_in_a_row_ = 0;  // the walk's own, as are the two below
  std::size_t threads_ = 0;

  // Entries listed ahead and not yet taken by the walk (a wide folder the
  // walk is in counts no more): the threads stop taking more past a bound.
  std::atomic<std::size_t> entries_ahead_{0};
  std::atomic<std::size_t> ahead_at_most_;
  std::atomic<std::size_t> waiting_for_room_{0};
  std::mutex room_mutex_;
  std::condition_variable room_;
  bool stopping_ = false;

  const std::thread::id walk_thread_;
  // The folder the walk sleeps waiting for, if any, and its wake-up.
  std::atomic<folder*> walk_waits_for_{nullptr};
  std::mutex walk_mutex_;
  std::condition_variable walk_wakes_;
  work_pool pool_;  // last: its threads stop before the rest goes
};

}  // namespace bookcull
