#include "platform/posix/trash_posix.h"

#include "messages.h"
#include "platform/posix/posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace bookcull {
namespace {

using messages::kBadTrashFolder;
using messages::kIsFolder;
using messages::kNoTrashHere;

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

// A descriptor closed at the end of its scope.
class owned_fd {
 public:
  explicit owned_fd(int fd = -1) : fd_(fd) {}
  ~owned_fd() {
    if (fd_ >= 0) close(fd_);
  }
  owned_fd(owned_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  owned_fd& operator=(owned_fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

failure failed(int error) { return failure_of(error); }
failure failed(const char* words) { return {failure_kind::other, words}; }

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The path the system gives the open descriptor `fd`; nothing when it
// cannot tell, or when what it names is gone.
std::optional<std::string> path_of_fd(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  const ssize_t length = readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/') return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  if (target.ends_with(" (deleted)")) return std::nullopt;
  return target;
}

// The folder `name` in `parent`, made (0700) when missing; not a link.
owned_fd own_folder(int parent, const char* name) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return owned_fd();
  return owned_fd(openat(parent, name, kFolderFlags | O_NOFOLLOW));
}

// Every folder of the absolute path `path`, made (0700) as needed, and
// opened; links in it are followed, as the user's own folders may be links.
owned_fd made_path(const std::string& path) {
  owned_fd at(open("/", kFolderFlags));
  for (std::size_t start = 1; at && start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (mkdirat(at.get(), part.c_str(), 0700) != 0 && errno != EEXIST) return owned_fd();
    at = owned_fd(openat(at.get(), part.c_str(), kFolderFlags));
  }
  return at;
}

// A trash folder, open: its files/ and info/.
struct trash_folder {
  owned_fd files, info;
  std::string top;  // the top folder that Path= is relative to; empty: Path= is absolute
};

// files/ and info/ of the trash folder `trash`, made as needed.
bool open_parts(int trash, trash_folder& into) {
  into.info = own_folder(trash, "info");
  into.files = own_folder(trash, "files");
  return into.info && into.files;
}

// The device the folder `path` is, or would be made, on: that of the
// nearest folder of the path that is there.
std::optional<dev_t> device_for(std::string path) {
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return st.st_dev;
    if (path == "/") return std::nullopt;
    const std::size_t slash = path.rfind('/');
    path.resize(slash == 0 ? 1 : slash);
  }
}

// The top of the file system `folder` is on: the last folder above it, by
// "..", on the same device.
owned_fd top_of(int folder, dev_t device) {
  owned_fd at(openat(folder, ".", kFolderFlags));
  struct stat here;
  if (!at || fstat(at.get(), &here) != 0) return owned_fd();
  for (;;) {
    owned_fd up(openat(at.get(), "..", kFolderFlags));
    struct stat above;
    if (!up || fstat(up.get(), &above) != 0) return owned_fd();
    if (above.st_dev != device || (above.st_ino == here.st_ino && above.st_dev == here.st_dev)) return at;
    at = std::move(up);
    here = above;
  }
}

// Whether a file system of kind `type` is one whose trash nobody would find
// again: it lives in memory, or the system makes it up.
bool no_trash_on(long type) {
  // Any tmpfs (devtmpfs too) lives in memory: what kind of mount it is does
  // not matter here.
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC || made_up_file_system(type, {});
}

// The trash at the top `top` of a file system other than the home trash's:
// $top/.Trash/$uid when .Trash is a folder of its own (no link) with the
// sticky bit set, else $top/.Trash-$uid, owned by the user.
std::optional<trash_folder> top_trash(int top, failure& problem) {
  const std::string uid = std::to_string(getuid());
  trash_folder found;
  if (owned_fd shared{openat(top, ".Trash", kFolderFlags | O_NOFOLLOW)}) {
    struct stat st;
    if (fstat(shared.get(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
      const owned_fd mine = own_folder(shared.get(), uid.c_str());
      struct stat own;
      if (mine && fstat(mine.get(), &own) == 0 && own.st_uid == getuid() && open_parts(mine.get(), found)) {
        return found;
      }
    }
  }
  const std::string name = ".Trash-" + uid;
  if (mkdirat(top, name.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = failed(errno);
    return std::nullopt;
  }
  const owned_fd mine(openat(top, name.c_str(), kFolderFlags | O_NOFOLLOW));
  struct stat own;
  if (!mine || fstat(mine.get(), &own) != 0 || own.st_uid != getuid()) {
    problem = failed(kBadTrashFolder);
    return std::nullopt;
  }
  if (!open_parts(mine.get(), found)) {
    problem = failed(errno);
    return std::nullopt;
  }
  return found;
}

// `name` cut to at most `room` bytes, at a character's start.
std::string cut_name(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

std::string home_trash_path() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share/Trash";
}

std::string trash_escaped(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string trash_info(std::string_view path_line, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + std::string(path_line) + "\nDeletionDate=" + date + "\n";
}

result<void> trash_file(int folder_fd, const std::string& name, const std::string& path) {
  if (name.empty() || name.find('\0') != std::string::npos || name.find('/') != std::string::npos) {
    return failed(ENOENT);
  }
  struct stat own;
  if (fstatat(folder_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
  if (S_ISDIR(own.st_mode)) return failed(kIsFolder);

  // Where it is: its folder's path as the system tells it now.
  std::string original;
  if (const auto folder = path_of_fd(folder_fd)) {
    original = *folder == "/" ? "/" + name : *folder + "/" + name;
  } else {
    original = path;
  }

  std::optional<trash_folder> trash;
  const std::string home_trash = home_trash_path();
  const auto home_device = home_trash.empty() ? std::nullopt : device_for(home_trash);
  if (home_device && *home_device == own.st_dev) {
    const owned_fd folder = made_path(home_trash);
    trash.emplace();
    if (!folder || !open_parts(folder.get(), *trash)) return failed(errno);
  } else {
    const owned_fd top = top_of(folder_fd, own.st_dev);
    struct statfs kind;
    if (!top || fstatfs(top.get(), &kind) != 0) return failed(errno);
    if (no_trash_on(static_cast<long>(kind.f_type))) return failed(kNoTrashHere);
    failure problem;
    trash = top_trash(top.get(), problem);
    if (!trash) return problem;
    // Path= is relative to the top, where the top's path can be told.
    if (const auto top_path = path_of_fd(top.get())) {
      const std::string prefix = *top_path == "/" ? "/" : *top_path + "/";
      if (original.starts_with(prefix)) original.erase(0, prefix.size());
    }
  }

  // The info file first, made only if no other has its name: the name is
  // then this program's in files/ too.
  const std::string info_text = trash_info(trash_escaped(original), std::time(nullptr));
  const std::size_t room = kNameMax - kInfoSuffix.size() - 12;
  for (unsigned attempt = 1; attempt < 10000; ++attempt) {
    const std::string stored =
        attempt == 1 ? cut_name(name, room + 12) : cut_name(name, room) + "." + std::to_string(attempt);
    const std::string info_name = stored + std::string(kInfoSuffix);
    const owned_fd info(
        openat(trash->info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info) {
      if (errno == EEXIST) continue;
      return failed(errno);
    }
    const auto drop_info = [&] { unlinkat(trash->info.get(), info_name.c_str(), 0); };
    if (write(info.get(), info_text.data(), info_text.size()) != static_cast<ssize_t>(info_text.size())) {
      const int error = errno;
      drop_info();
      return failed(error);
    }
    // A file left in files/ without its info file keeps its name.
    struct stat taken;
    if (fstatat(trash->files.get(), stored.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
      drop_info();
      continue;
    }
    int moved = renameat2(folder_fd, name.c_str(), trash->files.get(), stored.c_str(), RENAME_NOREPLACE);
    // A file system that cannot promise not to replace: the name was free a
    // moment ago and this program holds its info file.
    if (moved != 0 && errno == EINVAL) moved = renameat(folder_fd, name.c_str(), trash->files.get(), stored.c_str());
    if (moved != 0) {
      const int error = errno;
      drop_info();
      if (error == EEXIST) continue;
      return failed(error);
    }
    return {};
  }
  return failed(EEXIST);
}

}  // namespace bookcull
