// Opening and listing the folders of the walk, several at once when
// listings are slow (a network share): threads of the pool list ahead the
// folders the walk will come to, nearest first, while the walk keeps its
// own order and decides everything as before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "util/id_set.h"
#include "platform/file_system.h"

namespace bookcull {

class listing_pool {
 public:
  // One folder of the walk, opened through its parent and listed, by the
  // walk itself or ahead of it. What the walk reads: `handle` (none when it
  // could not be opened), `id`, and `listing` once list() said true.
  struct folder {
    folder_handle handle;
    file_id id;
    std::vector<dir_entry> listing;

   private:
    friend class listing_pool;
    enum class state : unsigned char { queued, working, ready, walk };
    enum class listed : unsigned char { not_tried, yes, failed };
    folder* parent = nullptr;
    std::uint32_t depth = 0;  // below the chosen folder
    std::uint32_t entry = 0;  // its place in the parent's listing
    state now = state::walk;
    listed list_state = listed::not_tried;
    bool planned = false;         // its sub-folders have places in `ahead`
    std::size_t next_wanted = 0;  // the walk has asked for the entries before this one
    std::vector<folder*> ahead;   // by entry: the sub-folder being listed ahead, if any
  };

  // When listings are slow, the pool grows, one thread at a time, up to
  // `listers_at_most` threads; with 0 the walk opens and lists everything
  // itself. A listing is slow when one folder keeps the walk waiting for
  // longer than `slow` (a little more for a large folder); with 0 every one
  // is.
  //
  // `list` lists a folder as the walk wants it; `enters` tells whether the
  // walk enters a folder (open as its first argument, with its identity,
  // reached from the folder of the third): one it does not enter is not
  // listed ahead. Both are called from the pool's threads too.
  using lister = std::function<bool(folder_handle, std::vector<dir_entry>&)>;
  using entry_rule = std::function<bool(folder_handle, const file_id&, const file_id&)>;
  listing_pool(file_system& os, lister list, entry_rule enters, std::size_t listers_at_most = 16,
               std::chrono::microseconds slow = std::chrono::microseconds(400));
  ~listing_pool();
  listing_pool(const listing_pool&) = delete;
  listing_pool& operator=(const listing_pool&) = delete;

  // The chosen folder, open as `handle` and already listed into `listing`
  // (taken over). The walk's first folder.
  folder* start(folder_handle handle, const file_id& id, std::vector<dir_entry>& listing);

  // Entry `entry` of `parent` (a folder of the walk; the entry is no regular
  // file), opened through `parent`: done ahead, or done now.
  folder* open(folder* parent, std::size_t entry);

  // The walk takes `child` (from open(), with a handle) as a folder of the
  // tree: its listing, done ahead or now. False when it cannot be listed.
  bool list(folder* child);

  // The walk is done with `done` (listed, passed over or failed): it is
  // closed, with whatever was opened ahead below it. The walk's folders end
  // last first, as they were taken.
  void finish(folder* done);

  // How many threads list ahead now.
  std::size_t listers() const;

 private:
  // Whether the walk comes to `a` before `b`: depth first, in listing
  // order.
  struct walk_order {
    bool operator()(const folder* a, const folder* b) const;
  };

  folder* make(folder* parent, std::size_t entry);
  void free(folder* unused);
  // Gives the sub-folders of `listed`, from its entry `from` on, places
  // ahead, nearest on top.
  void plan(folder* listed, std::size_t from);
  // Drops what was opened ahead below `dropped` and `dropped` itself.
  void drop(std::unique_lock<std::mutex>& lock, folder* dropped);
  void drop_ahead(std::unique_lock<std::mutex>& lock, folder* dropped);
  // The walk waited `waited` for one folder of `entries` entries.
  void waited(std::chrono::steady_clock::duration waited, std::size_t entries);
  void list_ahead();

  file_system& os_;
  const lister list_;
  const entry_rule enters_;
  const std::size_t listers_at_most_;
  const std::chrono::microseconds slow_;

  mutable std::mutex mutex_;
  std::condition_variable work_;   // something to list ahead, or the end
  std::condition_variable ready_;  // a folder listed ahead is ready
  std::deque<folder> folders_;     // every folder record, used or free
  std::vector<folder*> free_;
  std::set<folder*, walk_order> queue_;  // to be listed ahead, in walk order
  std::vector<folder*> on_walk_;         // the walk's own folders, outermost first
  id_set claimed_;                       // folders listed ahead (or by the walk, when planned)
  std::size_t opened_ahead_ = 0;         // being opened, or open, ahead of the walk
  std::size_t slow_in_a_row_ = 0;
  std::chrono::steady_clock::time_point walk_began_;  // when the walk asked for the folder in hand
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bookcull
