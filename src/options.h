// How the arguments say what a run is asked to do, and the texts for
// --help, --version and a mistyped command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keeper.h"
#include "run_options.h"

namespace bookcull {

enum class command_kind {
  run,          // go ahead with `chosen`
  help,         // print the help and end
  version,      // print the version and end
  usage_error,  // print `problem` as a usage error and end with status 2
};

// Whose conventions the command line is read with besides the program's
// own. On Windows '\' separates folders (so -x's patterns hold no escape),
// "/n" and "/?" are how switches are written, and a '"' in an argument is
// what cmd leaves of "C:\My Books\" and the arguments after it.
enum class command_line_rules { posix, windows };

struct parsed_command_line {
  command_kind kind = command_kind::run;
  run_options chosen;
  std::string problem;  // for a usage error: what is wrong, one line, names shown printable
};

// Reads the arguments that follow the program's name. The same on every
// system: short options may be bundled ("-nt"), options and folders may
// come in any order, "--" ends the options (what follows is a folder even
// when it starts with '-'), a lone "-" is a folder. Long options are taken
// only by their full names. An option with a value takes it after '='
// ("--keep=LIB") or from the next argument ("-k LIB", "--keep LIB"), which
// must not start with '-' ("-x -n" is a mistake, not a pattern "-n"); a
// short one ends its bundle ("-nk LIB"; "-kn LIB" and "-kLIB" are mistakes). Read from
// left to right, the first --help or --version wins unless a mistake came
// before it; an empty folder, a missing value, an unknown or repeated
// format of --prefer (checked against `table`) and options that exclude
// each other are a usage error when neither comes at all.
// A pattern of -x names a name, not a path: one holding a separator ('/';
// on Windows '\' too) is a usage error. With `rules` windows, "/?" asks
// for the help, another switch ("/n") is a usage error that names the
// option meant, and so is an argument that holds a '"'.
parsed_command_line parse_options(const std::vector<std::string>& args, const format_table& table = epub_first_formats,
                                  command_line_rules rules = command_line_rules::posix);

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
