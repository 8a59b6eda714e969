// Runs a built bookcull executable the way a script would.
#pragma once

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
  std::vector<std::string> env;   // "NAME=value" added; DISPLAY and WAYLAND_DISPLAY are cleared first
  std::vector<std::string> launcher;  // when set, the program is started through it (Wine, say)
};

// Runs `exe` without arguments and waits for it (at most a minute).
program_result run_program(const std::string& exe, const program_options& options);

}  // namespace bookcull
