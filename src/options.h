// What a run is asked to do, how the arguments say it, and the texts for
// --help, --version and a mistyped command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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
  // The folders to tidy, as given, in order: one library. Asked for when none.
  std::vector<std::string> folders;
  std::vector<std::string> keep;     // -k: libraries walked too, of which nothing is removed
  std::vector<std::string> exclude;  // -x: patterns of names that take no part
  // -p: the preference table for this run (the build's rows, reordered).
  std::optional<format_table> prefer;
};

enum class command_kind {
  run,          // go ahead with `chosen`
  help,         // print the help and end
  version,      // print the version and end
  usage_error,  // print `problem` as a usage error and end with status 2
};

struct parsed_command_line {
  command_kind kind = command_kind::run;
  run_options chosen;
  std::string problem;  // for a usage error: what is wrong, one line, names shown printable
};

// Reads the arguments that follow the program's name. The same on every
// system: short options may be bundled ("-nt"), options and folders may
// come in any order, "--" ends the options (what follows is a folder even
// when it starts with '-'), a lone "-" is a folder. Long options are taken
// only by their full names. An option with a value takes it from the rest
// of its argument ("-kLIB", "--keep=LIB") or from the next one. Read from
// left to right, the first --help or --version wins unless a mistake came
// before it; an empty folder, a missing value, an unknown or repeated
// format of --prefer (checked against `table`) and options that exclude
// each other are a usage error when neither comes at all.
parsed_command_line parse_options(const std::vector<std::string>& args, const format_table& table = epub_first_formats);

// `table` with the formats of `list` ("pdf,epub": lower-case forms,
// comma-separated) first, in that order, and its other rows after them in
// their order; nothing, with `problem` set, when a format is unknown or
// named twice.
std::optional<format_table> preferred_table(const format_table& table, std::string_view list, std::string& problem);

// The name the program was started by: the last part of `argv0`, after '/'
// or '\' ("bookcull-epub-first", "bookcull.exe"); "bookcull" when empty.
std::string program_name(std::string_view argv0);

// The help, as lines, for the program called `program` with the preference table `table`.
std::vector<std::string> help_lines(std::string_view program, const format_table& table);

// "bookcull <version> (EPUB 优先)": the version and the build's first format.
std::string version_line(const format_table& table);

// The one line of a usage error: the problem and where to read how it is used.
std::string usage_error_line(std::string_view program, std::string_view problem);

}  // namespace bookcull
