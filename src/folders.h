// The folders the scan listed, opened again by the stages after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "records.h"
#include "util/work_pool.h"

namespace bookcull {

// The folders of the scan, opened again through their parents as they are
// needed and checked to be the folders that were listed. A few stay open,
// the ones used last, since the files of one group are often neighbours.
class folder_cache {
 public:
  folder_cache(file_system& os, console& lines, const folder_table& folders);
  ~folder_cache();
  folder_cache(const folder_cache&) = delete;
  folder_cache& operator=(const folder_cache&) = delete;

  // Folder `index`, open; no handle when it, or a folder above it, is no
  // longer the one the scan listed (said once, for the highest such folder).
  folder_handle get(std::uint32_t index);

  bool trouble() const { return trouble_; }

  // Keeps folder `index`, open now, open until unpin_all(), so that its
  // handle can be handed to other threads while this one opens more. False
  // when it is not open or no more may be kept (one place always stays free
  // for the folders on the way to the next).
  bool pin(std::uint32_t index);
  void unpin_all();
  // How many folders may be pinned at once.
  std::size_t pins_at_most() const { return stay_open_ - 1; }

  // Opens those of `indexes` whose parent is open now, on the pool's
  // threads at once (when the system lists folders from several threads),
  // and keeps those that are still the folders the scan listed, so that the
  // get() that follows finds them open. Says nothing: a folder not opened
  // here is opened, or found replaced and said, by get() as ever.
  void open_ahead(std::span<const std::uint32_t> indexes, work_pool& pool);

  // While `into` is set, the lines get() would say go there instead, for
  // the caller to say in the order it chooses.
  void hold_lines(std::vector<std::string>* into) { held_ = into; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // Marks `folders` as failed; no handle.
  folder_handle fail_below(const std::vector<std::uint32_t>& folders);
  // Keeps the folder just opened among those open, closing the one the
  // clock picks when as many are open as may stay.
  void keep_open(std::uint32_t index, folder_handle handle);
  struct slot {
    std::uint32_t index;
    folder_handle handle;
    bool used;  // since the hand last passed
    bool pinned;
  };
  file_system& os_;
  console& lines_;  // where a replaced folder is said
  const folder_table& folders_;
  const std::size_t stay_open_;  // folders kept open at most
  std::vector<slot> open_;
  std::vector<std::uint32_t> slot_of_;  // by folder: its place in open_, or kNone
  std::vector<bool> failed_;
  std::vector<std::uint32_t> unopened_;  // get()'s chain of folders to open, kept for its memory
  std::size_t hand_ = 0;                 // the next slot the clock looks at
  std::vector<std::uint32_t> pinned_;    // folders pinned, by index
  std::vector<std::string>* held_ = nullptr;
  bool trouble_ = false;
};

// The places 0 to count - 1 in the order of their folders (`folder_of(i)`,
// each below `folders`), those of one folder in their own order: counted
// out by folder in one pass, so that a stage opens each folder once.
template <typename folder_at>
std::vector<std::uint32_t> in_folder_order(std::size_t count, std::size_t folders, const folder_at& folder_of) {
  std::vector<std::uint32_t> first_of_folder(folders + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++first_of_folder[folder_of(i) + 1];
  std::partial_sum(first_of_folder.begin(), first_of_folder.end(), first_of_folder.begin());
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[first_of_folder[folder_of(i)]++] = i;
  return order;
}

// Where a round that begins at place `begin` of `count` places in folder
// order ends: after at most `most_places` places of at most `most_folders`
// folders (`folder_of(at)` the folder of place `at`). Fills `folders` with
// the round's folders, in order.
template <typename folder_at>
std::size_t round_end(std::size_t begin, std::size_t count, std::size_t most_places, std::size_t most_folders,
                      const folder_at& folder_of, std::vector<std::uint32_t>& folders) {
  folders.clear();
  std::size_t end = begin;
  for (; end < count && end - begin < most_places; ++end) {
    if (end == begin || folder_of(end) != folder_of(end - 1)) {
      if (folders.size() == most_folders) break;
      folders.push_back(folder_of(end));
    }
  }
  return end;
}

// Why something could not be used, in words: "不存在", "不是目录",
// "没有权限"; empty for any other reason (the system's words say it).
std::string_view failure_words(failure_kind kind);

}  // namespace bookcull
