#include "command_line.h"

#include "options.h"
#include "run_flow.h"

namespace bookcull {

int run_command_line(platform& os, const std::vector<std::string>& arguments, const format_table& table) {
  const std::string program = program_name(arguments.empty() ? std::string_view() : arguments.front());
  const parsed_command_line parsed =
      parse_options(arguments.empty() ? arguments : std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  switch (parsed.kind) {
    case command_kind::help:
      for (const std::string& line : help_lines(program, table)) os.print_line(line);
      return 0;
    case command_kind::version:
      os.print_line(version_line(table));
      return 0;
    case command_kind::usage_error:
      os.print_error(usage_error_line(program, parsed.problem));
      return 2;
    case command_kind::run:
      break;
  }
  return run(os, table, parsed.chosen);
}

}  // namespace bookcull
