// Runs a built bookcull executable the way a script would.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace bookcull {

extern const std::string epub_first_exe;
extern const std::string mobi_first_exe;

struct program_result {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct program_options {
  std::string input;              // written to standard input through a pipe
  std::string stdin_path;         // when set, standard input is this file instead
  std::string cwd;                // when set, the working folder
  bool unread_output = false;     // standard output is a pipe whose reading end is closed
  std::vector<std::string> env;   // "NAME=value" added; DISPLAY and WAYLAND_DISPLAY are cleared first
  std::vector<std::string> launcher;  // when set, the program is started through it (Wine, say)
  std::vector<std::string> args;  // command-line arguments
  std::function<void(pid_t)> while_running;  // called with the child's id once it has started
};

// Runs `exe` and waits for it (at most a minute after `while_running` returned).
program_result run_program(const std::string& exe, const program_options& options);

}  // namespace bookcull
