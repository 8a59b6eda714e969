// Comparing contents (-c): which files hold the same bytes, the groups that
// joins, and what the keeper choice and the removal need to know of it.
//
// Bytes count as the same only when this run compared them: hashes only
// narrow down which files are worth comparing. A file whose size no other
// file shares is never opened; a file whose data is not on this computer is
// never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "folders.h"
#include "keeper.h"
#include "plan.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "records.h"

namespace bookcull {

constexpr std::uint32_t kNoFile = UINT32_MAX;

// One file that entries lead to (a file with hard links, or links to it,
// is one file however many entries lead to it).
struct compared_file {
  std::uint32_t first_entry = 0;  // index in library::entries of the first entry that leads to it
  file_id id;
  std::uint64_t size = 0;
  std::int64_t modified = 0;          // when it was last written, as it was looked at
  bool offline = false;               // its data is not on this computer: never read
  bool unreadable = false;            // it could not be read, or changed while it was: like no other file in this run
  std::uint32_t twins = kNoFile;      // files with the same number hold the same bytes, and there are two or more
  std::optional<file_state> read_as;  // when it was read
};

struct content_result {
  std::vector<std::uint32_t> file_of;  // by entry: index in `files`, or kNoFile when it could not be looked at
  std::vector<compared_file> files;
  std::uint64_t bytes_read = 0;
  bool trouble = false;  // something could not be read or looked at (said on standard error)
};

// Looks at every entry (through the folders the scan listed), and compares
// the files that share a size: equal-size pairs side by side, larger sets
// first narrowed by a hash of their first block and, where many remain, of
// the whole file, then compared side by side. Says on standard error each
// file that cannot be read and how many were left uncompared because their
// data is elsewhere; shows the bytes compared as progress.
content_result compare_contents(file_system& os, console& lines, folder_cache& folders, const library& files);

// The groups of `name_groups` joined through identical contents: files with
// the same bytes belong to one group, and so does everything that shares a
// base name with a member. The same file reached twice is no copy of itself.
// Each group is in sorted order; the groups are in order of their smallest
// base name. Marks every member a duplicate.
std::vector<duplicate_group> join_groups(library& files, const std::vector<duplicate_group>& name_groups,
                                         const content_result& found);

// Whether `base_name` ends in a mark that a copy's name gets ("Book (1)",
// "Book - Copy", "Book - 副本 (2)", "Book的副本"), with something before it.
bool has_copy_mark(std::string_view base_name);

// take_keeper(), but where several members are in the best format, one
// without a copy mark wins over those with one, whatever their order.
file_entry* take_content_keeper(duplicate_group& group, const format_table& formats);

// The keepers, and the files each one lets go, over the groups joined
// through contents. A file goes only for a file that stays and is its twin
// (the same bytes, more than none) or its sibling (the same base name) in
// another format (same_format()) or with the same bytes; never through a
// chain of other files. So, over each joined group: the best member left
// becomes a keeper (every member in a kept library first, the best of them
// first; then take_content_keeper()'s choice), and every member left that
// it lets go goes with it; again over what is left. Each keeper with what
// goes with it becomes a group of its own, in the order the keepers were
// chosen, the joined groups in their order: a set of the plan returned.
// A keeper of the base name and format of an earlier one (whose bytes it
// does not have) also stays beside that one. A keeper that lets nothing go
// and has nothing beside it makes no set and is no duplicate any more.
// Every member is held to what the comparison saw of it.
removal_plan choose_content_keepers(std::vector<duplicate_group> groups, library& files, const format_table& formats,
                                    const content_result& found);

}  // namespace bookcull
