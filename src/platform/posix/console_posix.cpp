// The Linux platform's console: lines on standard output and error, the
// progress line, a question on the controlling terminal, and the
// interrupts (SIGINT, SIGTERM, SIGHUP).
#include "platform/posix/posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/posix_internal.h"

namespace bookcull {

namespace {

// Writes `line` and its line break to `fd` with one write; false when that
// fails.
bool write_line(int fd, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line).push_back('\n');
  return write_all(fd, text);
}

volatile std::sig_atomic_t noted_signal = 0;

extern "C" void note_signal(int signal_number) { noted_signal = signal_number; }

constexpr std::array kHeldSignals = {SIGINT, SIGTERM, SIGHUP};

// The controlling terminal, open for a question; -1 when there is none.
int open_terminal() { return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); }

}  // namespace

bool posix_platform::print_line(const std::string& line) {
  end_progress();
  return write_line(STDOUT_FILENO, line);
}

void posix_platform::print_error(const std::string& line) {
  end_progress();
  write_line(STDERR_FILENO, line);
}

void posix_platform::show_progress(const progress_report& report) {
  if (progress_) progress_->show(report);
}

void posix_platform::end_progress() {
  if (progress_) progress_->clear();
}

void posix_platform::hold_interrupts() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kHeldSignals) sigaction(signal_number, &action, nullptr);
}

bool posix_platform::interrupted() { return noted_signal != 0; }

void posix_platform::end_for_interrupt() {
  const int signal_number = noted_signal;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);
}

bool posix_platform::can_ask() {
  const int terminal = open_terminal();
  if (terminal < 0) return false;
  close(terminal);
  return true;
}

std::optional<std::string> posix_platform::ask(const std::string& question) {
  const int terminal = open_terminal();
  if (terminal < 0) return std::nullopt;
  end_progress();
  // An interrupt while waiting answers the question; it is noted, nothing
  // more. Held back but while waiting, so that one that comes before the
  // wait begins ends it all the same.
  struct sigaction answer {};
  answer.sa_handler = note_signal;
  sigemptyset(&answer.sa_mask);
  std::array<struct sigaction, kHeldSignals.size()> before{};
  sigset_t held, waiting;
  sigemptyset(&held);
  for (std::size_t k = 0; k < kHeldSignals.size(); ++k) {
    sigaction(kHeldSignals[k], &answer, &before[k]);
    sigaddset(&held, kHeldSignals[k]);
  }
  pthread_sigmask(SIG_BLOCK, &held, &waiting);
  for (const int signal_number : kHeldSignals) sigdelset(&waiting, signal_number);
  std::optional<std::string> line;
  if (write_all(terminal, question)) {
    line.emplace();
    for (char c;;) {
      pollfd typed{terminal, POLLIN, 0};
      // The end of input, an interrupt or a terminal gone: no answer.
      if (ppoll(&typed, 1, nullptr, &waiting) != 1 || read(terminal, &c, 1) != 1) {
        line.reset();
        break;
      }
      if (c == '\n') break;
      line->push_back(c);
    }
  }
  pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
  for (std::size_t k = 0; k < kHeldSignals.size(); ++k) sigaction(kHeldSignals[k], &before[k], nullptr);
  // What comes next starts on a line of its own.
  if (!line) write_all(terminal, "\n");
  close(terminal);
  return line;
}

}  // namespace bookcull
