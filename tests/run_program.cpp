/*
 * Starts built executables for the tests in two ways. run_program forks a child whose standard
 * input is a pipe or a file and whose output and error go to files in a temporary folder. It then
 * polls until the child exits or a minute passes, and returns the status and both texts.
 * terminal_run starts a program on a pseudo-terminal, types into it, gathers everything it writes
 * into shown_, and strips control sequences when asked for the screen. Both clear DISPLAY and
 * WAYLAND_DISPLAY, then add the given settings in the child before exec; exit 126 marks a failed
 * setup and 127 a failed exec.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace bookcull {

// Both paths are fixed at build time by macros.
const std::string epub_first_exe = BOOKCULL_EPUB_FIRST_EXE;
const std::string mobi_first_exe = BOOKCULL_MOBI_FIRST_EXE;

program_result run_program(const std::string& exe, const program_options& options) {
  temp_dir io;
  const std::string out_path = io / "out", err_path = io / "err";
  // The launcher comes first, then exe, then args, ending with a null. With launcher
  // {"/usr/bin/timeout", "60"} the child runs timeout with "60", exe and the args.
  std::vector<char*> argv;
  for (const std::string& part : options.launcher) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int input[2];
  if (pipe(input) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    // With no stdin_path, the pipe's reading end becomes standard input.
    if (options.stdin_path.empty()) {
      dup2(input[0], STDIN_FILENO);
    } else {
      const int fd = open(options.stdin_path.c_str(), O_RDONLY);
      dup2(fd, STDIN_FILENO);
    }
    close(input[0]);
    close(input[1]);
    // The reading end is closed at once, so standard output has no reader and every write to it
    // fails.
    if (options.unread_output) {
      int output[2];
      if (pipe(output) != 0) _exit(126);
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      close(output[1]);
    } else {
      dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    }
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& setting : options.env) putenv(const_cast<char*>(setting.c_str()));
    // execv does no PATH search, so the first element must be a path.
    execv(argv.front(), argv.data());
    _exit(127);
  }
  close(input[0]);
  // The program may stop reading after its first line; never block on it.
  signal(SIGPIPE, SIG_IGN);
  // Non-blocking, so input larger than the pipe holds is cut short rather than blocking the test.
  fcntl(input[1], F_SETFL, O_NONBLOCK);
  if (!options.input.empty()) {
    [[maybe_unused]] const auto written = write(input[1], options.input.data(), options.input.size());
  }
  // Closing the writing end gives the child end of input after the written bytes.
  close(input[1]);
  if (options.while_running) options.while_running(child);

  program_result result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Polls every 2 ms. The deadline starts only after while_running has returned.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << exe << " did not finish within a minute";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by a signal leaves status at -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

terminal_run::terminal_run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& cwd, bool line_editing) {
  std::vector<char*> args;
  for (const std::string& part : argv) args.push_back(const_cast<char*>(part.c_str()));
  args.push_back(nullptr);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 200;  // wide enough that no line of a test wraps
  // Raw: keys arrive as typed ("\r" for Enter), with no echo of their own.
  termios raw{};
  cfmakeraw(&raw);
  // A null termios keeps the terminal's usual settings; raw ones pass keys through unchanged.
  pid_ = forkpty(&terminal_, nullptr, line_editing ? nullptr : &raw, &size);
  if (pid_ == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    execv(args.front(), args.data());
    _exit(127);
  }
  // On failure terminal_ stays -1, so the destructor does not close it.
  if (pid_ < 0) ADD_FAILURE() << "forkpty failed";
}

terminal_run::~terminal_run() {
  // Once ended() has collected a status, the child is already reaped and is not killed again.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

void terminal_run::type(const std::string& keys) {
  // Loops because write may take only part of the keys.
  for (std::size_t done = 0; done < keys.size();) {
    const ssize_t written = write(terminal_, keys.data() + done, keys.size() - done);
    if (written <= 0) {
      ADD_FAILURE() << "cannot type into the terminal";
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

void terminal_run::read_available(std::chrono::milliseconds wait) {
  pollfd ready{terminal_, POLLIN, 0};
  // Only the first poll waits; later rounds use timeout 0 to drain what is ready without waiting
  // again.
  for (int timeout = static_cast<int>(wait.count());; timeout = 0) {
    if (poll(&ready, 1, timeout) != 1 || (ready.revents & POLLIN) == 0) return;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    // Zero or an error, as after the program closes the terminal, ends the reading.
    if (got <= 0) return;
    shown_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool terminal_run::shows(const std::string& text, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Each round parses all of shown_ again, so text split across reads is still found.
  while (screen().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    read_available(std::chrono::milliseconds(20));
  }
  return true;
}

std::optional<int> terminal_run::ended(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    read_available(std::chrono::milliseconds(20));
  }
  // What it wrote last.
  if (status_) read_available(std::chrono::milliseconds(0));
  return status_;
}

std::string terminal_run::screen() const {
  // Without the control sequences (ESC [ ... letter, ESC ] ... BEL), which
  // may come between any two characters; a move of the cursor to the right
  // (ESC [ n C), which some consoles write for blanks, counts as blanks.
  std::string plain;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    // A lone ESC at the very end is kept as an ordinary character.
    if (shown_[i] != '\x1b' || i + 1 == shown_.size()) {
      plain += shown_[i];
      continue;
    }
    // ESC followed by any other character drops both. "\x1b[3C" adds three blanks, while "\x1b[2J"
    // adds nothing.
    const char kind = shown_[++i];
    if (kind == '[') {
      std::string parameters;
      while (i + 1 < shown_.size() && !(shown_[i + 1] >= '@' && shown_[i + 1] <= '~')) parameters += shown_[++i];
      if (++i < shown_.size() && shown_[i] == 'C') {
        plain.append(parameters.empty() ? 1 : static_cast<std::size_t>(std::atoi(parameters.c_str())), ' ');
      }
    } else if (kind == ']') {
      while (i + 1 < shown_.size() && shown_[i + 1] != '\a') ++i;
      // Skips the BEL. Without one, i passes the end and the loop stops.
      ++i;
    }
  }
  return plain;
}

}  // namespace bookcull
