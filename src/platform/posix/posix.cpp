// The platform on Linux as a whole: what it sets up when it is made, and
// the helpers its parts share.
#include "platform/posix/posix.h"

#include <sys/resource.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/posix_internal.h"
#include "platform/system.h"

namespace bookcull {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return {};
}

posix_platform::posix_platform() {
  if (isatty(STDERR_FILENO) == 1) {
    progress_.emplace([](std::string_view text) { write_all(STDERR_FILENO, text); },
                      [] {
                        timespec now{};
                        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
                        return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                               static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
                      });
  }
}

std::unique_ptr<platform> make_system_platform() {
  // A closed pipe on standard output is a failed write, told to the caller,
  // not the end of the program in the middle of a removal.
  std::signal(SIGPIPE, SIG_IGN);
  // Each level of the tree being walked holds its folder open.
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  return std::make_unique<posix_platform>();
}

}  // namespace bookcull
