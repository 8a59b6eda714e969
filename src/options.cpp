#include "options.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "messages.h"
#include "platform/portable/windows_arguments.h"
#include "util/text.h"

#ifndef BOOKCULL_VERSION
#error "BOOKCULL_VERSION names the project's version (set by the build)"
#endif

namespace bookcull {
namespace {

// Switches: on when given.
struct option_name {
  char letter;  // '\0': no short form
  std::string_view name;
  bool run_options::*flag;  // nullptr: --help or --version
};

constexpr option_name kOptions[] = {
    {'n', "dry-run", &run_options::dry_run},
    {'t', "trash", &run_options::trash},
    {'b', "books-only", &run_options::books_only},
    {'c', "content", &run_options::content},
    {'s', "similar", &run_options::similar},
    {'\0', "no-open", &run_options::no_open},
    {'i', "interactive", &run_options::interactive},
    {'\0', "json", &run_options::json},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// Options that take a value, each given as often as wanted.
struct value_option {
  char letter;
  std::string_view name;
  std::vector<std::string> run_options::*values;  // nullptr: --prefer
};

constexpr value_option kValueOptions[] = {
    {'k', "keep", &run_options::keep},
    {'x', "exclude", &run_options::exclude},
    {'p', "prefer", nullptr},
};

// Every short option's letter.
std::string option_letters() {
  std::string letters;
  for (const option_name& option : kOptions) {
    if (option.letter != '\0') letters += option.letter;
  }
  for (const value_option& option : kValueOptions) letters += option.letter;
  return letters;
}

// What the command line says so far, read one argument at a time.
struct reading {
  command_line_rules rules = command_line_rules::posix;
  parsed_command_line parsed;
  bool empty_folder = false;
  std::vector<std::string> prefer_lists;
  const value_option* wanting = nullptr;  // an option whose value is the next argument
  std::string wanting_as;                 // ...as it was given ("-k", "--keep")
  bool done = false;                      // help, version or a usage error decided it

  void take(const option_name& option) {
    if (option.flag != nullptr) {
      parsed.chosen.*option.flag = true;
      return;
    }
    parsed.kind = option.letter == 'h' ? command_kind::help : command_kind::version;
    done = true;
  }

  void take(const value_option& option, const std::string& value) {
    (option.values == nullptr ? prefer_lists : parsed.chosen.*option.values).push_back(value);
  }

  // On Windows: an argument that is a switch ("/n", "/?") or holds a '"'.
  // `as_folder`: it stands where a folder does, so a switch there would be
  // taken as the folder "\n". Returns whether it was one (and dealt with).
  bool windows_form(const std::string& arg, bool as_folder) {
    if (rules != command_line_rules::windows) return false;
    const windows_argument read = read_windows_argument(arg, option_letters());
    using kind = windows_argument::kind;
    if (read.what == kind::quoted) {
      fail(messages::quote_in_argument(printable(arg)));
    } else if (!as_folder || read.what == kind::plain) {
      return false;
    } else if (read.what == kind::help_switch) {
      parsed.kind = command_kind::help;
      done = true;
    } else if (read.what == kind::option_switch) {
      fail(messages::switch_not_option(printable(arg), read.meant));
    } else {
      fail(messages::switch_not_option(printable(arg), {}));
    }
    return true;
  }

  void fail(std::string problem) {
    parsed.kind = command_kind::usage_error;
    parsed.problem = std::move(problem);
    done = true;
  }

  void folder(const std::string& given) {
    if (given.empty()) {
      empty_folder = true;
    } else {
      parsed.chosen.folders.push_back(given);
    }
  }

  // "--name" or "--name=value", without the leading "--".
  void long_option(std::string_view text) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    for (const option_name& option : kOptions) {
      if (option.name != name) continue;
      if (equals != std::string_view::npos) {
        fail(messages::option_takes_no_value(std::string("--").append(printable(name))));
      } else {
        take(option);
      }
      return;
    }
    for (const value_option& option : kValueOptions) {
      if (option.name != name) continue;
      if (equals != std::string_view::npos) {
        take(option, std::string(text.substr(equals + 1)));
      } else {
        wanting = &option;
        wanting_as = "--" + std::string(name);
      }
      return;
    }
    fail(messages::unknown_option(std::string("--").append(printable(text))));
  }

  // "-abc" without the leading '-': one or more letters; a letter that
  // takes a value comes last, and its value is the next argument.
  void short_options(std::string_view letters) {
    for (std::size_t at = 0; at < letters.size() && !done; ++at) {
      const option_name* found = nullptr;
      for (const option_name& option : kOptions) {
        if (option.letter != '\0' && option.letter == letters[at]) found = &option;
      }
      if (found != nullptr) {
        take(*found);
        continue;
      }
      for (const value_option& option : kValueOptions) {
        if (option.letter != letters[at]) continue;
        // "-kn K" would take "n" as the folder to keep and tidy K for
        // real: the value is the next argument, never the rest of these.
        if (at + 1 < letters.size()) {
          fail(messages::value_not_last(std::string("-").append(printable(letters)), option.letter));
        } else {
          wanting = &option;
          wanting_as = std::string("-") + option.letter;
        }
        return;
      }
      // The whole character, when the byte starts a longer one.
      const std::size_t length = decode_utf8(letters, at).length;
      fail(messages::unknown_option(std::string("-").append(printable(letters.substr(at, length == 0 ? 1 : length)))));
    }
  }

  // What is wrong with the whole command line once it is read.
  void check(const format_table& table) {
    run_options& chosen = parsed.chosen;
    if (wanting != nullptr) {
      fail(messages::missing_value(wanting_as));
    } else if (empty_folder) {
      fail(messages::kEmptyFolder);
    } else if (std::find(chosen.keep.begin(), chosen.keep.end(), "") != chosen.keep.end()) {
      fail(messages::kEmptyKept);
    } else if (std::find(chosen.exclude.begin(), chosen.exclude.end(), "") != chosen.exclude.end()) {
      fail(messages::kEmptyPattern);
    } else if (const auto path = std::find_if(chosen.exclude.begin(), chosen.exclude.end(),
                                              [this](const std::string& pattern) {
                                                return pattern.find_first_of(rules == command_line_rules::windows
                                                                                 ? "/\\"
                                                                                 : "/") != std::string::npos;
                                              });
               path != chosen.exclude.end()) {
      fail(messages::pattern_is_a_path(printable(*path)));
    } else if (prefer_lists.size() > 1) {
      fail(messages::kPreferTwice);
    } else if (chosen.interactive && chosen.dry_run) {
      fail(messages::kInteractiveAndPreview);
    } else if (!prefer_lists.empty()) {
      std::string problem;
      chosen.prefer = preferred_table(table, prefer_lists.front(), problem);
      if (!chosen.prefer) fail(problem);
    }
  }
};

}  // namespace

parsed_command_line parse_options(const std::vector<std::string>& args, const format_table& table,
                                  command_line_rules rules) {
  reading state;
  state.rules = rules;
  bool options_ended = false;
  for (const std::string& arg : args) {
    // A Windows switch stands where a folder would, or a folder to keep.
    const bool as_folder = !options_ended && (state.wanting == nullptr || state.wanting->values == &run_options::keep);
    if (state.windows_form(arg, as_folder)) {
      // Dealt with: the help, or a usage error.
    } else if (state.wanting != nullptr && arg.starts_with('-')) {
      // "-x -n lib": a mistyped command line, not a pattern "-n" and a real
      // run. A value that truly starts with '-' goes after '='.
      state.fail(messages::value_looks_like_option(state.wanting_as, state.wanting->name, printable(arg)));
    } else if (state.wanting != nullptr) {
      state.take(*std::exchange(state.wanting, nullptr), arg);
    } else if (options_ended || arg == "-" || !arg.starts_with('-')) {
      state.folder(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      state.long_option(std::string_view(arg).substr(2));
    } else {
      state.short_options(std::string_view(arg).substr(1));
    }
    if (state.done) return state.parsed;
  }
  state.check(table);
  return state.parsed;
}

std::optional<format_table> preferred_table(const format_table& table, std::string_view list, std::string& problem) {
  format_table reordered{};
  std::array<bool, std::tuple_size_v<format_table>> taken{};
  std::size_t placed = 0;
  for (std::size_t from = 0;;) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view format = list.substr(from, comma - from);
    std::size_t row = 0;
    while (row < table.size() && table[row].lower != format) ++row;
    if (row == table.size()) {
      std::string known;
      for (const format_row& each : table) known += (known.empty() ? "" : "、") + std::string(each.lower);
      problem = messages::unknown_format(printable(format), known);
      return std::nullopt;
    }
    if (taken[row]) {
      problem = messages::repeated_format(format);
      return std::nullopt;
    }
    taken[row] = true;
    reordered[placed++] = table[row];
    if (comma == list.size()) break;
    from = comma + 1;
  }
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (!taken[row]) reordered[placed++] = table[row];
  }
  return reordered;
}

std::string program_name(std::string_view argv0) {
  const std::size_t separator = argv0.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? argv0 : argv0.substr(separator + 1);
  return name.empty() ? "bookcull" : printable(name);
}

std::vector<std::string> help_lines(std::string_view program, const format_table& table) {
  std::string formats;
  for (const format_row& row : table) {
    if (!formats.empty()) formats += "、";
    formats += row.lower;
  }
  return messages::help(program, formats);
}

std::string version_line(const format_table& table) {
  return "bookcull " BOOKCULL_VERSION " " + messages::first_format(table[0].upper);
}

std::string usage_error_line(std::string_view program, std::string_view problem) {
  return messages::usage_error(program, problem);
}

}  // namespace bookcull
