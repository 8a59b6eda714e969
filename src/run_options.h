// What one run is asked to do: the record the command line fills in and
// the run flow reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "keeper.h"

namespace bookcull {

// What one run does beyond the plain rule. Without arguments: all off, and
// the folder is asked for.
struct run_options {
  bool dry_run = false;      // -n: show what would be kept and deleted; change nothing, open nothing
  bool trash = false;        // -t: move the duplicates to the trash instead of deleting them
  bool books_only = false;   // -b: only files in one of the table's formats take part
  bool no_open = false;      // --no-open: do not open the folder at the end
  bool interactive = false;  // -i: the preview, one question on the terminal, then exactly that
  bool json = false;         // --json: JSON Lines on standard output in place of the lines
  bool content = false;      // -c: files with the same bytes are one book, and within a format the bytes decide
  bool similar = false;      // -s: books that seem one under other names are listed; only the person's choice removes
  // The folders to tidy, as given, in order: one library. Asked for when none.
  std::vector<std::string> folders;
  std::vector<std::string> keep;     // -k: libraries walked too, of which nothing is removed
  std::vector<std::string> exclude;  // -x: patterns of names that take no part
  // -p: the preference table for this run (the build's rows, reordered).
  std::optional<format_table> prefer;
};

}  // namespace bookcull
