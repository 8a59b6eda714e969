// The whole program behind main(): the command line read, then help,
// version, a usage error or the run.
#pragma once

#include <string>
#include <vector>

#include "keeper.h"
#include "options.h"
#include "platform/platform.h"

namespace bookcull {

struct book_rules;

// `arguments` is the command line, the program's own name first. Help and
// version go to standard output, a usage error to standard error (status 2,
// and nothing else is done); otherwise the run. Returns the exit status.
// `rules`: the system whose conventions the arguments follow besides the
// program's own (Windows: "/n" and "/?", '\' separators). `books`: the rules of
// books that --similar follows.
int run_command_line(platform& os, const std::vector<std::string>& arguments, const format_table& table,
                     command_line_rules rules = command_line_rules::posix, const book_rules* books = nullptr);

}  // namespace bookcull
