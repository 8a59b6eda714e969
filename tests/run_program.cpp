#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace bookcull {

const std::string epub_first_exe = BOOKCULL_EPUB_FIRST_EXE;
const std::string mobi_first_exe = BOOKCULL_MOBI_FIRST_EXE;

program_result run_program(const std::string& exe, const program_options& options) {
  temp_dir io;
  const std::string out_path = io / "out", err_path = io / "err";
  std::vector<char*> argv;
  for (const std::string& part : options.launcher) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int input[2];
  if (pipe(input) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    if (options.stdin_path.empty()) {
      dup2(input[0], STDIN_FILENO);
    } else {
      const int fd = open(options.stdin_path.c_str(), O_RDONLY);
      dup2(fd, STDIN_FILENO);
    }
    close(input[0]);
    close(input[1]);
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
    execv(argv.front(), argv.data());
    _exit(127);
  }
  close(input[0]);
  // The program may stop reading after its first line; never block on it.
  signal(SIGPIPE, SIG_IGN);
  fcntl(input[1], F_SETFL, O_NONBLOCK);
  if (!options.input.empty()) {
    [[maybe_unused]] const auto written = write(input[1], options.input.data(), options.input.size());
  }
  close(input[1]);
  if (options.while_running) options.while_running(child);

  program_result result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << exe << " did not finish within a minute";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace bookcull
