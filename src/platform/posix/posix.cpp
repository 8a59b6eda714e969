#include "platform/posix/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "messages.h"
#include "platform/gtk/desktop.h"
#include "platform/posix/trash_posix.h"
#include "platform/system.h"

namespace bookcull {
namespace {

// The first line of standard input, without its line break; empty at end of
// input.
std::string read_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return line;
}

// The current folder, or empty text when it cannot be told (it was removed,
// or a folder above it cannot be read).
std::string current_folder() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool stdin_is_pipe_or_file() {
  struct stat st;
  return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode));
}

file_id id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

// The last write, in nanoseconds since 1970.
std::int64_t modified_of(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

entry_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return entry_kind::regular;
  if (S_ISDIR(mode)) return entry_kind::folder;
  return entry_kind::other;
}

// Writes all of `text` to `fd`; false when that fails.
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

// Writes `line` and its line break to `fd` with one write; false when that
// fails.
bool write_line(int fd, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line).push_back('\n');
  return write_all(fd, text);
}

// Why the last call of this thread that failed did.
thread_local failure last_failed;

// Notes why the call that just failed did, from errno; returns false.
bool note_failure() {
  last_failed = failure_of(errno);
  return false;
}

// The file system type the mount table gives the device `device`; empty
// when it cannot be told.
std::string mount_type_of(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    std::string type;
    rest >> type;
    return type;
  }
  return {};
}

volatile std::sig_atomic_t noted_signal = 0;

extern "C" void note_signal(int signal_number) { noted_signal = signal_number; }

constexpr std::array kHeldSignals = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

failure failure_of(int error) {
  failure why;
  why.kind = error == ENOENT                     ? failure_kind::missing
             : error == ENOTDIR                  ? failure_kind::not_a_folder
             : error == EACCES || error == EPERM ? failure_kind::denied
                                                 : failure_kind::other;
  why.message = std::strerror(error);
  return why;
}

std::string tidy_answer(std::string_view answer, std::string_view cwd) {
  if (answer.ends_with('\r')) answer.remove_suffix(1);
  return tidy_argument(answer, cwd);
}

std::string tidy_argument(std::string_view answer, std::string_view cwd) {
  if (answer.empty()) return {};
  std::string joined;
  if (answer.front() != '/') {
    joined.assign(cwd);
    joined += '/';
  }
  joined += answer;

  std::string tidy;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + start, end - start);
    if (!part.empty() && part != ".") {
      tidy += '/';
      tidy += part;
    }
    start = end + 1;
  }
  return tidy.empty() ? "/" : tidy;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// `word` as a shell reads it, when it is one word made of quoted parts and
// escaped characters; nothing when it is not (two words, an open quote).
std::optional<std::string> unquoted_word(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '\'') {
      const std::size_t end = word.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      out += word.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == word.size()) return std::nullopt;
        if (word[i] == '"') break;
        // Inside double quotes a backslash escapes only these.
        const bool escape = word[i] == '\\' && i + 1 < word.size() &&
                            std::string_view("\"\\$`").find(word[i + 1]) != std::string_view::npos;
        if (escape) ++i;
        out += word[i];
      }
    } else if (c == '\\') {
      if (++i == word.size()) return std::nullopt;
      out += word[i];
    } else if (is_blank(c)) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return {};
}

}  // namespace

std::string typed_answer(std::string_view typed, std::string_view home) {
  std::string_view word = typed;
  while (!word.empty() && is_blank(word.back())) word.remove_suffix(1);
  if (word.starts_with('\'') || word.starts_with('"')) {
    if (auto unquoted = unquoted_word(word)) return *std::move(unquoted);
    return std::string(typed);
  }
  if (!home.empty() && (typed == "~" || typed.starts_with("~/"))) {
    std::string expanded(home);
    expanded += typed.substr(1);
    return expanded;
  }
  return std::string(typed);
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

folder_answer_result posix_platform::folder_answer() {
  // Scripts answer through a pipe or a file; people through the desktop's
  // dialog, or on the terminal when there is no desktop.
  std::string answer;
  if (stdin_is_pipe_or_file()) {
    answer = read_line();
  } else if (!desktop_pick_folder(answer)) {
    std::cerr << messages::kPrompt << std::flush;
    answer = typed_answer(read_line(), home_folder());
  }
  // The line end of a file written on Windows; a folder on the command
  // line keeps it.
  if (answer.ends_with('\r')) answer.pop_back();
  return tidy_folder(answer);
}

std::vector<file_id> posix_platform::guarded_folders() {
  std::vector<file_id> guarded;
  // The folder and every one above it, by "..": what holds it, whatever
  // links its path goes through.
  const auto guard = [&guarded](const std::string& path) {
    if (path.empty()) return;
    int at = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (at >= 0) {
      struct stat st;
      if (fstat(at, &st) != 0) break;
      const file_id id = id_of(st);
      if (std::find(guarded.begin(), guarded.end(), id) != guarded.end()) break;
      guarded.push_back(id);
      const int up = openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(at);
      at = up;
    }
    if (at >= 0) close(at);
  };
  guard("/");
  guard(home_folder());
  return guarded;
}

bool made_up_file_system(long type, std::string_view mount_type) {
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC: return true;
    case TMPFS_MAGIC: return mount_type == "devtmpfs";
    default: return false;
  }
}

bool posix_platform::virtual_file_system(folder_handle folder) {
  const int fd = static_cast<int>(folder.value);
  struct statfs kind;
  if (fstatfs(fd, &kind) != 0) return false;
  const auto type = static_cast<long>(kind.f_type);
  struct stat st;
  const bool tmpfs = type == TMPFS_MAGIC && fstat(fd, &st) == 0;
  return made_up_file_system(type, tmpfs ? mount_type_of(st.st_dev) : std::string());
}

bool posix_platform::folders_above(folder_handle folder, std::vector<file_id>& out) {
  // Each ".." from the folder before it: the kernel resolves it from where
  // the folder really is, whatever link led to it. O_PATH asks for no
  // permission to read, only to pass through.
  constexpr std::size_t kLevelsAtMost = 4096;
  int at = static_cast<int>(folder.value);
  struct stat st;
  if (fstat(at, &st) != 0) return false;
  file_id below = id_of(st);
  bool told = false;
  for (std::size_t level = 0; level < kLevelsAtMost; ++level) {
    const int up = openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at != static_cast<int>(folder.value)) close(at);
    at = up;
    if (at < 0 || fstat(at, &st) != 0) break;
    const file_id id = id_of(st);
    if (id == below) {  // the top: its ".." is itself
      told = true;
      break;
    }
    out.push_back(id);
    below = id;
  }
  if (at >= 0 && at != static_cast<int>(folder.value)) close(at);
  return told;
}

std::vector<file_id> posix_platform::trash_folders() {
  std::vector<file_id> trash;
  struct stat st;
  if (const std::string home = home_trash_path();
      !home.empty() && stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    trash.push_back(id_of(st));
  }
  return trash;
}

failure posix_platform::last_failure() const { return last_failed; }

folder_handle posix_platform::open_folder(folder_handle parent, const std::string& name, file_id& id) {
  // A typed answer may hold a NUL byte; no name can, and cutting it short
  // there would open some other folder.
  if (name.find('\0') != std::string::npos) return {};
  // O_NONBLOCK: a pipe must fail here, never hang the walk.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  const int fd = parent ? openat(static_cast<int>(parent.value), name.c_str(), kFlags) : open(name.c_str(), kFlags);
  if (fd < 0) {
    note_failure();
    return {};
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    note_failure();
    close(fd);
    return {};
  }
  id = id_of(st);
  return {fd};
}

std::size_t posix_platform::folders_open_at_most() const {
  // What the process may have open (its soft limit, raised to the hard one
  // at start), but for a few left for standard input and output and the
  // libraries (the walk is over when the removal holds folders): as a rule
  // every folder of the library, so that none is ever opened twice.
  constexpr std::size_t kLeft = 64;
  constexpr std::size_t kUnlimited = std::size_t{1} << 24;
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1 << 10;
  if (files.rlim_cur == RLIM_INFINITY) return kUnlimited;
  const auto limit = static_cast<std::size_t>(files.rlim_cur);
  return std::clamp<std::size_t>(limit > 2 * kLeft ? limit - kLeft : limit / 2, 16, kUnlimited);
}

void posix_platform::close_folder(folder_handle folder) {
  if (folder) close(static_cast<int>(folder.value));
}

bool list_open_folder(int fd, std::vector<dir_entry>& out, bool trust_types) {
  // The entries of an earlier listing are written over, so that their names
  // keep their memory.
  alignas(8) static thread_local char buffer[1 << 15];
  std::size_t used = 0;
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return note_failure();
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (used == out.size()) out.emplace_back();
      dir_entry& listed = out[used++];
      listed.name.assign(name);
      listed.kind = entry_kind::other;
      listed.link = false;
      listed.target = {};
      switch (trust_types ? entry->d_type : static_cast<unsigned char>(DT_UNKNOWN)) {
        case DT_REG: listed.kind = entry_kind::regular; break;
        case DT_DIR: listed.kind = entry_kind::folder; break;
        case DT_UNKNOWN: {
          // Some file systems leave the type to a stat of its own.
          struct stat own;
          if (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) break;
          listed.link = S_ISLNK(own.st_mode);
          listed.kind = kind_of(own.st_mode);
          if (!listed.link) break;
          [[fallthrough]];
        }
        case DT_LNK: {
          // Followed relative to the open folder, not through the whole path.
          listed.link = true;
          struct stat target;
          listed.kind = fstatat(fd, name, &target, 0) == 0 ? kind_of(target.st_mode) : entry_kind::other;
          if (listed.kind == entry_kind::regular) listed.target = id_of(target);
          break;
        }
        default: break;
      }
    }
  }
  out.resize(used);
  return true;
}

bool posix_platform::list_folder(folder_handle folder, std::vector<dir_entry>& out) {
  return list_open_folder(static_cast<int>(folder.value), out);
}

std::optional<entry_status> posix_platform::status(folder_handle folder, const std::string& name) {
  const int fd = static_cast<int>(folder.value);
  struct stat own;
  if (fstatat(fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  entry_status status;
  status.own = id_of(own);
  status.link = S_ISLNK(own.st_mode);
  struct stat target;
  if (!status.link) {
    status.target = status.own;
    status.regular = S_ISREG(own.st_mode);
    status.size = static_cast<std::uint64_t>(own.st_size);
    status.modified = modified_of(own);
  } else if (fstatat(fd, name.c_str(), &target, 0) == 0) {
    status.target = id_of(target);
    status.regular = S_ISREG(target.st_mode);
    status.size = static_cast<std::uint64_t>(target.st_size);
    status.modified = modified_of(target);
  }
  return status;
}

std::optional<opened_file> posix_platform::open_file(folder_handle folder, const std::string& name) {
  // O_NONBLOCK: a pipe put in the file's place fails below, never hangs.
  const int fd = openat(static_cast<int>(folder.value), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return opened_file{{fd}, id_of(st), static_cast<std::uint64_t>(st.st_size), modified_of(st)};
}

std::optional<std::size_t> posix_platform::read_file(file_handle file, std::uint64_t offset, char* buffer,
                                                     std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read =
        pread(static_cast<int>(file.value), buffer + got, size - got, static_cast<off_t>(offset + got));
    if (read < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return got;
}

void posix_platform::close_file(file_handle file) {
  if (file) close(static_cast<int>(file.value));
}

bool posix_platform::remove_file(folder_handle folder, const std::string& name) {
  // Without AT_REMOVEDIR a folder is never removed.
  return unlinkat(static_cast<int>(folder.value), name.c_str(), 0) == 0 || note_failure();
}

bool posix_platform::force_remove(folder_handle folder, const std::string& name) {
  // Write permission on a file does not matter to unlink; what can stop it
  // (the folder's permissions, an immutable file, a vanished file) is not
  // for a tidying tool to override. So this is one more plain unlink of that
  // one name, as `rm -f` would do, with no shell and no prompt.
  return unlinkat(static_cast<int>(folder.value), name.c_str(), 0) == 0 || note_failure();
}

void posix_platform::open_folder_window(const std::string& path) {
  // What is started for the window must not inherit an ignored SIGPIPE.
  std::signal(SIGPIPE, SIG_DFL);
  desktop_open_folder(path);
}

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

folder_answer_result posix_platform::tidy_folder(const std::string& given) {
  // Relative to a current folder that cannot be told, an answer names no
  // folder: taking it as relative to anything else would tidy another one.
  if (given.empty() || given.front() == '/') return {tidy_argument(given, ""), false};
  const std::string cwd = current_folder();
  if (cwd.empty()) return {given, true};
  return {tidy_argument(given, cwd), false};
}

trash_result posix_platform::move_to_trash(folder_handle folder, const std::string& name, const std::string& path) {
  trash_outcome outcome = trash_file(static_cast<int>(folder.value), name, path);
  if (outcome.result != trash_result::moved) last_failed = std::move(outcome.why);
  return outcome.result;
}

namespace {

// The controlling terminal, open for a question; -1 when there is none.
int open_terminal() { return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); }

}  // namespace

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
