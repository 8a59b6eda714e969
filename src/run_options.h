// What one run is asked to do: the record the command line fills in and
// the run flow reads.
#pragma once

#include <optional>
#include <string>

namespace bookcull {

// What one run does beyond the plain rule. Without arguments: all off, and
// the folder is asked for.
struct run_options {
  bool dry_run = false;     // -n: show what would be kept and deleted; change nothing, open nothing
  bool trash = false;       // -t: move the duplicates to the trash instead of deleting them
  bool books_only = false;  // -b: only files in one of the table's formats take part
  bool no_open = false;     // --no-open: do not open the folder at the end
  bool content = false;     // -c: files with the same bytes are one book, and within a format the bytes decide
  std::optional<std::string> folder;  // the folder to tidy, as given; asked for when absent
};

}  // namespace bookcull
