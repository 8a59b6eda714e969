// Deleting the files that did not survive, one console line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "content.h"
#include "folders.h"
#include "platform/platform.h"
#include "records.h"
#include "report.h"

namespace bookcull {

// How the removal went, beyond its lines.
struct removal_report {
  bool trouble = false;      // something was left that should have gone, or could not be checked
  bool interrupted = false;  // an interrupt stopped it after the file in hand
  bool unrecorded = false;   // a line could not be written, so it stopped
  // What went, or would go: sets with a file that went, files, their bytes.
  std::size_t sets = 0, files = 0;
  std::uint64_t bytes = 0;
  // Files that should have gone and stayed, by why.
  std::size_t not_removed = 0;         // could not be deleted, or moved to the trash (or looked at, in a preview)
  std::size_t folder_replaced = 0;     // their folder is no longer the one the scan listed
  std::size_t group_kept = 0;          // their group's keeper could not be confirmed
  std::size_t changed_since_read = 0;  // their bytes were compared, and they have changed since
  std::size_t left = 0;                // not come to when the removal stopped early
};

// What a file of the removal was when it was first looked at: by the
// comparison of contents (-c, `read` when its bytes were read then), or by
// the preview that a confirmed run (-i) follows. A file that is no longer
// as it was then is not acted on, and a keeper that is not is not trusted:
// what the person saw listed is what is acted on.
struct first_look {
  file_state state;
  bool read = false;
};
using looked_files = std::unordered_map<const file_entry*, first_look>;

// What the comparison of contents saw of each entry it could look at.
looked_files looks_of(const library& files, const content_result& content);

// Deletes every entry left in `groups` (whose keepers, `keepers[g]` for
// group g, have been taken out), group by group, printing one line for each.
//
// Nothing is deleted that is the very same file, links followed, as a keeper
// or as what a link that stays leads to (`files.linked_files` that are no
// duplicates or lie in a kept library, and `files.other_links`); such an
// entry is left alone and gets no line. Nothing in a kept library is ever
// acted on, whatever the groups hold. Every
// file is reached through its folder, which must still be the folder the
// scan listed; as many folders as the platform allows stay open, so that
// each is opened once however the groups hop between them. Right before a group's first deletion its keeper must still
// be there and be the same file as when the survivors were looked up;
// otherwise the group is left whole. What could not be done is said on
// standard error and makes `trouble` true.
//
// `action` says what becomes of the files: whatever it is, the same files
// are chosen, checked and reported in the same order, so that a preview
// lists exactly what a run would delete. A file that cannot go to the trash
// stays where it is. A line that cannot be written stops the removal, and
// the file it was for is named on standard error.
//
// With `content` (contents compared), the members it keeps beside each
// keeper stay and are survivors too (a preview lists them as kept, unless
// one keeps a group of its own and is listed there, and one whose bytes
// differ is said on standard error). `folders` then are the folders the
// comparison opened, so that each is opened and checked once.
//
// With `looked`, each keeper, each file to go and what each link that
// stays leads to must still be as `looked` has it (the same file, size and
// modification time), and what `looked` has not yet is recorded there, so
// that a second removal over the same groups holds each file to what the
// first saw. (A link whose file this removal itself removed may go.)
//
// When `gone` is given, every entry that went (or, in a preview, would go)
// is appended to it, in the order of its line. What happens is told to
// `out`, event by event (groups numbered from 1, a summary last); without
// one, as the fixed lines.
removal_report remove_duplicates(platform& os, const library& files, const std::vector<duplicate_group>& groups,
                                 const std::vector<file_entry*>& keepers,
                                 removal_action action = removal_action::remove,
                                 const content_result* content = nullptr, folder_cache* folders = nullptr,
                                 std::vector<const file_entry*>* gone = nullptr, reporter* out = nullptr,
                                 looked_files* looked = nullptr);

}  // namespace bookcull
