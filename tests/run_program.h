// Runs a built bookcull executable the way a script would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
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
  std::string input;                         // written to standard input through a pipe
  std::string stdin_path;                    // when set, standard input is this file instead
  std::string cwd;                           // when set, the working folder
  bool unread_output = false;                // standard output is a pipe whose reading end is closed
  std::vector<std::string> env;              // "NAME=value" added; DISPLAY and WAYLAND_DISPLAY are cleared first
  std::vector<std::string> launcher;         // when set, the program is started through it (Wine, say)
  std::vector<std::string> args;             // command-line arguments
  std::function<void(pid_t)> while_running;  // called with the child's id once it has started
};

// Runs `exe` and waits for it (at most a minute after `while_running` returned).
program_result run_program(const std::string& exe, const program_options& options);

// A program run on a terminal of its own (a pseudo-terminal) and typed into
// as a person would: standard input, output and error are that terminal.
class terminal_run {
 public:
  // Starts `argv` (its first element a path) in `cwd` when that is set,
  // with `env` ("NAME=value") added to the environment after DISPLAY and
  // WAYLAND_DISPLAY are cleared. The terminal is raw, unless
  // `line_editing`: then it keeps its usual settings (lines, echo, Ctrl-D as
  // the end of input).
  terminal_run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd = "",
               bool line_editing = false);
  ~terminal_run();  // ends the program when it still runs
  terminal_run(const terminal_run&) = delete;
  terminal_run& operator=(const terminal_run&) = delete;

  void type(const std::string& keys);
  // Waits until the screen shows `text`, at most `patience`.
  bool shows(const std::string& text, std::chrono::milliseconds patience = std::chrono::seconds(30));
  // The exit status once the program has ended, waiting at most `patience`;
  // nothing while it still runs (-1 when it ended by a signal).
  std::optional<int> ended(std::chrono::milliseconds patience);
  // Everything shown so far, without the terminal's control sequences.
  std::string screen() const;

 private:
  void read_available(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int terminal_ = -1;
  std::optional<int> status_;
  std::string shown_;
};

}  // namespace bookcull
