// Walking the chosen folder tree into file entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "keeper.h"
#include "platform/platform.h"
#include "records.h"

namespace bookcull {

// The entry for the regular file at `path`, whose own name starts at byte
// `name_start`, or nothing when the name carries no short extension (no '.'
// among its last six characters). Its text is kept in `texts`.
std::optional<file_entry> make_file_entry(text_store& texts, std::string_view path, std::size_t name_start);

struct scan_state {
  platform& os;
  Files_Names& files;
  // Every folder listed so far, so that links and aliases cannot make the
  // walk go round in circles or see one folder twice.
  std::unordered_set<file_id, file_id_hash> seen_folders;
  // Indexes into `files.sort_list` of the entries that are links to files.
  std::vector<std::size_t> linked_files;
  // One per entry of `files.sort_list`: a short fingerprint of the place of
  // its file on disk, or 0 when it is a link or the listing did not tell.
  // Equal files have equal fingerprints; see file_tag().
  std::vector<std::uint32_t> file_tags;
  // When set, only files whose extension contains a format of this table
  // take part; others are passed over like a file without extension.
  const format_table* formats_only = nullptr;
};

// The fingerprint of the file with serial number `inode` in a folder on
// `device`; never 0. Different files may share one now and then.
std::uint32_t file_tag(std::uint64_t device, std::uint64_t inode);

// Appends an entry to `files.sort_list` for every qualifying file below
// `folder` (a path ending in '/'), depth first, in listing order. Returns
// false when `folder` itself cannot be listed; sub-folders that cannot be
// listed are reported here and passed over.
bool list_name(scan_state& state, const std::string& folder);

}  // namespace bookcull
