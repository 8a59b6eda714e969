// The folders the scan listed, opened again by the stages after it.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Why something could not be used, in words: "不存在", "不是目录",
// "没有权限"; empty for any other reason (the system's words say it).
std::string_view failure_words(failure_kind kind);

}  // namespace bookcull
