// The floor of a removal run: the system calls bookcull's contract makes on
// a tree, and nothing else, for the bench to time bookcull against.
//
//   removal_floor ROOT PLAN
//
// PLAN is what `bookcull -n` printed for ROOT: "保留:" and the keeper's path
// for each set, then "将删除:" and the path of each file to delete. Read
// first; then, as bookcull does:
//
//   the walk: every folder below ROOT opened through its parent, its
//     identity taken (fstat), listed (getdents64) and closed;
//   the removal: each folder holding a keeper or a file to delete opened
//     again through its parent and its identity taken, once, and kept open;
//     every keeper looked up (fstatat), in a first pass; then per set the
//     keeper looked up again, and per file to delete one lookup (fstatat),
//     one unlinkat and its line ("删除:" and the path) written to standard
//     output with one write;
//   the folders closed at the end.
//
// No record, sort, check or decision in between: what bookcull takes
// beyond this is the cost of its own work.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "removal_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

int open_folder(int parent, const char* name) {
  const int fd = parent < 0 ? open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)
                            : openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(std::string("open ") + name);
  struct stat st;
  if (fstat(fd, &st) != 0) fail(std::string("fstat ") + name);
  return fd;
}

// The walk: depth first, each folder listed and closed.
void walk(int parent, const char* name) {
  const int fd = open_folder(parent, name);
  alignas(8) char buffer[1 << 15];
  std::vector<std::string> folders;
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0) fail("getdents64");
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view entry_name = entry->d_name;
      if (entry->d_type == DT_DIR && entry_name != "." && entry_name != "..") folders.emplace_back(entry_name);
    }
  }
  for (const std::string& folder : folders) walk(fd, folder.c_str());
  close(fd);
}

struct file_at {
  int folder;  // index into the open folders
  std::string name;
  std::string line;  // for a file to delete
};

struct plan_set {
  file_at keeper;
  std::vector<file_at> deleted;
};

// The open folders of the removal, by path relative to the root.
class folders {
 public:
  explicit folders(const std::string& root) : root_(root) {}
  // The folder that `path` (below the root) is in, opened on first use.
  int of(const std::string& path, std::string& name) {
    const std::size_t slash = path.rfind('/');
    name = path.substr(slash + 1);
    return index(path.substr(0, slash));
  }
  int fd(int index) const { return fds_[static_cast<std::size_t>(index)]; }
  void close_all() {
    for (const int fd : fds_) close(fd);
  }

 private:
  int index(const std::string& folder) {
    if (const auto found = indexes_.find(folder); found != indexes_.end()) return found->second;
    int fd;
    if (folder.size() <= root_.size()) {
      fd = open_folder(-1, root_.c_str());
    } else {
      const std::size_t slash = folder.rfind('/');
      const int parent = index(folder.substr(0, slash));
      fd = open_folder(fds_[static_cast<std::size_t>(parent)], folder.c_str() + slash + 1);
    }
    fds_.push_back(fd);
    return indexes_[folder] = static_cast<int>(fds_.size() - 1);
  }

  std::string root_;
  std::unordered_map<std::string, int> indexes_;
  std::vector<int> fds_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: removal_floor ROOT PLAN\n");
    return 2;
  }
  std::string root = argv[1];
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  constexpr std::string_view kKeeper = "保留:", kWouldGo = "将删除:", kDeleted = "删除:";
  std::vector<std::pair<bool, std::string>> lines;  // (keeper, path)
  {
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(kKeeper)) lines.emplace_back(true, line.substr(kKeeper.size()));
      if (line.starts_with(kWouldGo)) lines.emplace_back(false, line.substr(kWouldGo.size()));
    }
  }

  walk(-1, root.c_str());

  folders open(root);
  std::vector<plan_set> sets;
  for (auto& [keeper, path] : lines) {
    file_at file;
    file.folder = open.of(path, file.name);
    if (keeper) {
      sets.push_back({std::move(file), {}});
    } else {
      file.line = std::string(kDeleted) + path + "\n";
      sets.back().deleted.push_back(std::move(file));
    }
  }
  struct stat st;
  for (const plan_set& set : sets)
    fstatat(open.fd(set.keeper.folder), set.keeper.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  for (const plan_set& set : sets) {
    fstatat(open.fd(set.keeper.folder), set.keeper.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    for (const file_at& file : set.deleted) {
      const int fd = open.fd(file.folder);
      if (fstatat(fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("fstatat " + file.line);
      if (unlinkat(fd, file.name.c_str(), 0) != 0) fail("unlinkat " + file.line);
      if (write(STDOUT_FILENO, file.line.data(), file.line.size()) < 0) fail("write");
    }
  }
  open.close_all();
  return 0;
}
