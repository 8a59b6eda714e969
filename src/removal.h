// Deleting the files that did not survive, one console line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plan.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "records.h"
#include "report.h"

namespace bookcull {

// The roles of the system that the removal uses; the whole platform serves.
struct removal_roles {
  file_system& files;
  console& lines;
  interrupts& stop;
  removal_roles(file_system& system_files, console& system_lines, interrupts& system_stop)
      : files(system_files), lines(system_lines), stop(system_stop) {}
  // Not explicit: a platform is all three.
  removal_roles(platform& os) : files(os), lines(os), stop(os) {}
};

// How the removal went, beyond its lines.
struct removal_report {
  bool trouble = false;      // something was left that should have gone, or could not be checked
  bool interrupted = false;  // an interrupt stopped it after the file in hand
  bool unrecorded = false;   // a line could not be written, so it stopped
  // What went, or would go: sets with a file that went, files, their bytes.
  std::size_t sets = 0, files = 0;
  std::uint64_t bytes = 0;
  // Files that should have gone and stayed, by why.
  std::size_t not_removed = 0;          // could not be deleted, or moved to the trash (or looked at, in a preview)
  std::size_t folder_replaced = 0;      // their folder is no longer the one the scan listed
  std::size_t group_kept = 0;           // their group's keeper could not be confirmed
  std::size_t changed_since_read = 0;   // their bytes were compared, and they have changed since
  std::size_t left = 0;                 // not come to when the removal stopped early
  std::vector<const file_entry*> gone;  // what went (or would go), in the order of its lines
};

// Acts on every set of `plan` in its order, printing one line for each
// file: `action` is done to each member to go (which may be none), once its
// set's keeper is confirmed.
//
// Nothing is deleted that is the very same file, links followed, as a keeper
// or as what a link that stays leads to (`linked_files` that are no
// duplicates or lie in a kept library, and `other_links`); such an entry is
// left alone and gets no line. Nothing in a kept library is ever acted on,
// whatever the plan holds. Every file is reached through its folder, which
// must still be the folder the scan listed; as many folders as the platform
// allows stay open (the plan's, when it brings them), so that each is
// opened once however the sets hop between them. Right before a set's first
// deletion its keeper must still be there and be the same file as when the
// survivors were looked up; otherwise the set is left whole. What could not
// be done is said on standard error and makes `trouble` true.
//
// Whatever `action` is, the same files are chosen, checked and reported in
// the same order, so that a preview lists exactly what a run would delete.
// A file that cannot go to the trash stays where it is. A line that cannot
// be written stops the removal, and the file it was for is named on
// standard error.
//
// The members a set keeps beside its keeper stay and are survivors too (a
// preview lists them as kept, unless one keeps a set of its own and is
// listed there, and one whose bytes differ is said on standard error).
//
// Each keeper, each file to go and what each link that stays leads to must
// still be as first seen, when the plan has a first look of it (the same
// file, size and modification time); what the plan has not seen yet is
// recorded there, so that a second removal over the same plan holds each
// file to what the first saw. (A link whose file this removal itself
// removed may go.)
//
// What happens is told to `out`, event by event (sets numbered from 1, a
// summary last); the report lists what went (or, in a preview, would go).
// What cannot be told there goes to `system.lines`, with the progress; an
// interrupt noted by `system.stop` ends it after the file in hand.
removal_report remove(removal_roles system, removal_plan& plan, removal_action action, reporter& out);

}  // namespace bookcull
