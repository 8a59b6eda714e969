#include "command_line.h"

#include "messages.h"
#include "options.h"
#include "run_flow.h"
#include "text.h"

namespace bookcull {
namespace {

// What the command line asks that this system cannot give, or that
// contradicts itself once the folders are tidied: a problem for a usage
// error, or nothing.
std::string problem_with(platform& os, const run_options& chosen) {
  for (const std::string& kept : chosen.keep) {
    const std::string kept_folder = os.tidy_folder(kept).folder;
    for (const std::string& folder : chosen.folders) {
      if (os.tidy_folder(folder).folder == kept_folder) {
        return messages::kept_and_tidied(printable(kept));
      }
    }
  }
  if (chosen.interactive && !os.can_ask()) return messages::kNoTerminal;
  return {};
}

}  // namespace

int run_command_line(platform& os, const std::vector<std::string>& arguments, const format_table& table,
                     command_line_rules rules) {
  const std::string program = program_name(arguments.empty() ? std::string_view() : arguments.front());
  parsed_command_line parsed = parse_options(
      arguments.empty() ? arguments : std::vector<std::string>(arguments.begin() + 1, arguments.end()), table, rules);
  if (parsed.kind == command_kind::run) {
    if (std::string problem = problem_with(os, parsed.chosen); !problem.empty()) {
      parsed.kind = command_kind::usage_error;
      parsed.problem = std::move(problem);
    }
  }
  switch (parsed.kind) {
    case command_kind::help:
      for (const std::string& line : help_lines(program, table)) os.print_line(line);
      return 0;
    case command_kind::version: os.print_line(version_line(table)); return 0;
    case command_kind::usage_error: os.print_error(usage_error_line(program, parsed.problem)); return 2;
    case command_kind::run: break;
  }
  // The table asked for rules this run; help and version name the build's.
  return run(os, parsed.chosen.prefer ? *parsed.chosen.prefer : table, parsed.chosen);
}

}  // namespace bookcull
