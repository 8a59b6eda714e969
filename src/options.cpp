#include "options.h"

#include <utility>

#include "messages.h"
#include "text.h"

#ifndef BOOKCULL_VERSION
#error "BOOKCULL_VERSION names the project's version (set by the build)"
#endif

namespace bookcull {
namespace {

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
    {'\0', "no-open", &run_options::no_open},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// What the command line says so far, read one argument at a time.
struct reading {
  parsed_command_line parsed;
  std::optional<std::string> second_folder;
  bool empty_folder = false;
  bool done = false;  // help, version or a usage error decided it

  void take(const option_name& option) {
    if (option.flag != nullptr) {
      parsed.chosen.*option.flag = true;
      return;
    }
    parsed.kind = option.letter == 'h' ? command_kind::help : command_kind::version;
    done = true;
  }

  void fail(std::string problem) {
    parsed.kind = command_kind::usage_error;
    parsed.problem = std::move(problem);
    done = true;
  }

  void folder(const std::string& given) {
    if (given.empty()) {
      empty_folder = true;
    } else if (!parsed.chosen.folder) {
      parsed.chosen.folder = given;
    } else if (!second_folder) {
      second_folder = given;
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
    fail(messages::unknown_option(std::string("--").append(printable(text))));
  }

  // "-abc" without the leading '-': one or more letters.
  void short_options(std::string_view letters) {
    for (std::size_t at = 0; at < letters.size() && !done; ++at) {
      const option_name* found = nullptr;
      for (const option_name& option : kOptions) {
        if (option.letter != '\0' && option.letter == letters[at]) found = &option;
      }
      if (found == nullptr) {
        // The whole character, when the byte starts a longer one.
        const std::size_t length = decode_utf8(letters, at).length;
        fail(messages::unknown_option(std::string("-").append(printable(letters.substr(at, length == 0 ? 1 : length)))));
      } else {
        take(*found);
      }
    }
  }
};

}  // namespace

parsed_command_line parse_options(const std::vector<std::string>& args) {
  reading state;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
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
  if (state.second_folder) {
    state.fail(messages::two_folders(printable(*state.parsed.chosen.folder), printable(*state.second_folder)));
  } else if (state.empty_folder) {
    state.fail(messages::kEmptyFolder);
  }
  return state.parsed;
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
