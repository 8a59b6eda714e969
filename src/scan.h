// Walking the chosen folder tree into file entries.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/exclude.h"
#include "folder_set.h"
#include "keeper.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "records.h"
#include "report.h"

namespace bookcull {

// Whether a folder named `name` is a volume's trash (".Trash",
// ".Trash-1000"): the desktop's, never walked.
bool is_trash_folder_name(std::string_view name);

// The entry for the regular file named `name`, or nothing when the name
// carries no short extension (no '.' among its last six characters). Its
// text is kept in `texts`; its folder is left to the caller.
std::optional<file_entry> make_file_entry(text_store& texts, std::string_view name);

struct scan_state {
  scan_state(file_system& system, console& said, library& into) : os(system), lines(said), files(into) {}
  // A run's platform, for both.
  scan_state(platform& system, library& into) : scan_state(system, system, into) {}

  file_system& os;
  // Where the scan's lines go (a folder that cannot be listed, one passed
  // over) and its progress.
  console& lines;
  library& files;
  // Every folder listed so far, so that links and aliases cannot make the
  // walk go round in circles or see one folder twice.
  folder_set seen_folders{files.folders};
  // Folders that are never tidied as a whole nor walked into (the
  // platform's guarded ones).
  std::vector<file_id> guarded;
  // The desktop's trash folders known by identity: never walked, silently.
  std::vector<file_id> trash;
  // The kept libraries' and the chosen folders' identities: a folder
  // reached through a link is kept, tidied or only read by which of them
  // really holds it.
  std::vector<file_id> kept_roots;
  std::vector<file_id> tidied_roots;
  // What the folder scan_tree() walks is: tidied, or a kept library.
  folder_role root_role = folder_role::tidied;
  // Set when something below a chosen folder could not be listed (said as
  // it happened).
  bool unlisted = false;
  // Why the chosen folder could not be opened or listed, when it could not.
  failure why;
  // When set, only files whose extension contains a format of this table
  // take part; others are passed over like a file without extension.
  const format_table* formats_only = nullptr;
  // Set when the walk passed over a way into a guarded folder or a made-up
  // file system (said on standard error as it happened).
  bool passed_over = false;
  // When set, a file or folder whose own name it matches takes no part,
  // and such a folder is not walked.
  const name_filter* excluded = nullptr;
  // Where a folder that cannot be listed is told; as the fixed line when
  // not set.
  reporter* out = nullptr;
  // Whether a thread beside the scan's own may open and list folders, where
  // the platform can (the result is the same either way); and while
  // listings keep the scan waiting longer than `slow_listing` (a network
  // share), up to `listers_at_most` threads more.
  bool list_ahead = true;
  std::size_t listers_at_most = 16;
  std::chrono::microseconds slow_listing{400};
  // Set by the scan: how many threads listed besides that first one.
  std::size_t listers_used = 0;
};

enum class scan_result {
  done,
  unreadable,  // the chosen folder itself cannot be opened or listed
  guarded,     // the chosen folder is one of `scan_state::guarded`, or on a made-up file system
  walked,      // the chosen folder was walked already, given before or lying in one given before
};

// Appends an entry to `files.entries` for every qualifying file below
// `folder` (a path ending in '/'), depth first, in listing order, and a
// record to `files.folders` for every folder listed, each listing taken in
// the platform's name order. Sub-folders that cannot be listed are reported
// here and passed over; so are ways into guarded folders and made-up file
// systems, which are never entered.
scan_result scan_tree(scan_state& state, const std::string& folder);

}  // namespace bookcull
