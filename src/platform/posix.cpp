#include "posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>

#include "desktop.h"
#include "system.h"
#include "trash.h"

namespace bookcull {
namespace {

constexpr const char* kPrompt = "请输入要整理的书库目录: ";

// The first line of standard input, without its line break; empty at end of
// input.
std::string read_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return line;
}

std::string current_folder() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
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
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

entry_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return entry_kind::regular;
  if (S_ISDIR(mode)) return entry_kind::folder;
  return entry_kind::other;
}

}  // namespace

std::string tidy_answer(std::string_view answer, std::string_view cwd) {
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

std::string posix_platform::folder_answer() {
  // Scripts answer through a pipe or a file; people through the desktop's
  // dialog, or on the terminal when there is no desktop.
  std::string answer;
  if (stdin_is_pipe_or_file()) {
    answer = read_line();
  } else if (!desktop_pick_folder(answer)) {
    std::cerr << kPrompt << std::flush;
    answer = read_line();
  }
  return tidy_answer(answer, current_folder());
}

bool posix_platform::list_folder(const std::string& path, folder_listing& out) {
  // A typed answer may hold a NUL byte; no path can, and cutting it short
  // there would list some other folder.
  if (path.find('\0') != std::string::npos) return false;
  // O_NONBLOCK: a pipe must fail here, never hang the walk.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);

  out.id = id_of(st);
  // The entries of an earlier listing are written over, so that their names
  // keep their memory.
  std::size_t used = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      out.entries.resize(used);
      return errno == 0;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (used == out.entries.size()) out.entries.emplace_back();
    dir_entry& listed = out.entries[used++];
    listed.name.assign(name);
    listed.kind = entry_kind::other;
    listed.link = false;
    listed.inode = entry->d_ino;
    switch (entry->d_type) {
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
        break;
      }
      default: break;
    }
  }
}

bool posix_platform::is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<file_id> posix_platform::identity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return id_of(st);
}

bool posix_platform::remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

void posix_platform::force_remove(const std::string& path) {
  // Write permission on a file does not matter to unlink; what can stop it
  // (the folder's permissions, an immutable file, a vanished file) is not
  // for a tidying tool to override. So this is one more plain unlink of that
  // one path, as `rm -f` would do, with no shell and no prompt.
  unlink(path.c_str());
}

void posix_platform::open_folder(const std::string& path) { desktop_open_folder(path); }

void posix_platform::print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void posix_platform::print_error_line(const std::string& line) {
  std::fflush(stdout);  // what came before on standard output comes first on a shared terminal
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

std::string posix_platform::tidy_folder(const std::string& given) { return tidy_answer(given, current_folder()); }

trash_result posix_platform::move_to_trash(const std::string& path) { return desktop_trash_file(path); }

std::unique_ptr<platform> make_system_platform() { return std::make_unique<posix_platform>(); }

}  // namespace bookcull
