// The Linux platform's file system: folders opened through their parents
// with openat(), listings, status, reading files, removing them and the
// trash.
#include "platform/posix/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/posix_internal.h"
#include "platform/posix/trash_posix.h"

namespace bookcull {

namespace {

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

result<folder_handle> posix_platform::open_folder(folder_handle parent, const std::string& name, file_id& id) {
  // A typed answer may hold a NUL byte; no name can, and cutting it short
  // there would open some other folder.
  if (name.find('\0') != std::string::npos) return failure{};
  // O_NONBLOCK: a pipe must fail here, never hang the walk.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  const int fd = parent ? openat(static_cast<int>(parent.value), name.c_str(), kFlags) : open(name.c_str(), kFlags);
  if (fd < 0) return failure_of(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    failure why = failure_of(errno);
    close(fd);
    return why;
  }
  id = id_of(st);
  return folder_handle{fd};
}

bool posix_platform::reads_in_parallel() const {
  static const bool alone = std::getenv("BOOKCULL_READ_ALONE") != nullptr;
  return !alone;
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

result<void> list_open_folder(int fd, folder_listing& out, bool trust_types) {
  alignas(8) static thread_local char buffer[1 << 15];
  out.clear();
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure_of(errno);
    }
    if (got == 0) break;
    // Room for this part of the listing at once (its records' sizes bound
    // their names), not a step at a time.
    std::size_t count = 0;
    for (ssize_t at = 0; at < got; at += reinterpret_cast<const dirent64*>(buffer + at)->d_reclen) ++count;
    out.make_room(count, static_cast<std::size_t>(got));
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      dir_entry& listed = out.add(name);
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
  return {};
}

result<void> posix_platform::list_folder(folder_handle folder, folder_listing& out) {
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

std::optional<opened_file> posix_platform::open_file(folder_handle folder, const std::string& name,
                                                     file_reading reading) {
  // O_NONBLOCK: a pipe put in the file's place fails below, never hangs.
  const int fd = openat(static_cast<int>(folder.value), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  if (reading == file_reading::whole) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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

result<void> posix_platform::remove_file(folder_handle folder, const std::string& name) {
  // Without AT_REMOVEDIR a folder is never removed.
  if (unlinkat(static_cast<int>(folder.value), name.c_str(), 0) != 0) return failure_of(errno);
  return {};
}

result<void> posix_platform::force_remove(folder_handle folder, const std::string& name) {
  // Write permission on a file does not matter to unlink; what can stop it
  // (the folder's permissions, an immutable file, a vanished file) is not
  // for a tidying tool to override. So this is one more plain unlink of that
  // one name, as `rm -f` would do, with no shell and no prompt.
  if (unlinkat(static_cast<int>(folder.value), name.c_str(), 0) != 0) return failure_of(errno);
  return {};
}

result<void> posix_platform::move_to_trash(folder_handle folder, const std::string& name, const std::string& path) {
  return trash_file(static_cast<int>(folder.value), name, path);
}

}  // namespace bookcull

namespace bookcull {
namespace {

// The program's settings folder: $XDG_CONFIG_HOME/bookcull, or
// ~/.config/bookcull; empty when neither can be told.
std::string settings_folder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::string(config) + "/bookcull";
  }
  const std::string home = home_folder();
  return home.empty() ? std::string() : home + "/.config/bookcull";
}

}  // namespace

result<std::string> posix_platform::read_setting(const std::string& name, std::size_t at_most) {
  const std::string folder = settings_folder();
  if (folder.empty()) return failure{failure_kind::missing, {}};
  const int fd = open((folder + '/' + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failure_of(errno == ELOOP ? EINVAL : errno);
  std::string contents;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return failure{failure_kind::other, {}};
  }
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const failure why = failure_of(errno);
      close(fd);
      return why;
    }
    if (got == 0) break;
    if (contents.size() + static_cast<std::size_t>(got) > at_most) {
      close(fd);
      return failure{failure_kind::other, {}};
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return contents;
}

result<void> posix_platform::write_setting(const std::string& name, const std::string& contents) {
  const std::string folder = settings_folder();
  if (folder.empty()) return failure{failure_kind::missing, {}};
  // The folders above it, each made when missing; the last for the user alone.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), slash == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST) return failure_of(errno);
    if (slash == std::string::npos) break;
  }
  const std::string final_path = folder + '/' + name;
  const std::string new_path = final_path + ".new-" + std::to_string(getpid());
  const int fd = open(new_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failure_of(errno);
  const bool written = write_all(fd, contents) && fsync(fd) == 0;
  const int write_error = errno;
  if (close(fd) != 0 || !written) {
    const failure why = failure_of(written ? errno : write_error);
    unlink(new_path.c_str());
    return why;
  }
  if (rename(new_path.c_str(), final_path.c_str()) != 0) {
    const failure why = failure_of(errno);
    unlink(new_path.c_str());
    return why;
  }
  return {};
}

}  // namespace bookcull
