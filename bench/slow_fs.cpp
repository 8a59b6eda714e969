// A slow share for the benchmarks: a FUSE file system that passes every
// request through to a folder of this machine, each after a fixed delay, as
// a library on a network share would answer.
//
//   slow_fs [--delay-ms=N] SOURCE MOUNTPOINT [FUSE options]
//
// N milliseconds (default 1, about a home NAS; fractions allowed) are added
// to every request the kernel sends: each lookup, attribute query, folder
// open, folder read (a page of entries at a time, as a share sends them in
// bulk), unlink and close. Requests are answered by several threads at once
// (`-o max_threads=N`, 64 unless given), each sleeping on its own, so that a
// client that asks several things at once waits once for all of them.
//
// Runs in the background unless given -f; `fusermount3 -u MOUNTPOINT` ends it.
// Needs /dev/fuse and the right to mount (root, or fusermount3).
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::chrono::microseconds delay{1000};
int source_fd = -1;

void wait_a_while() { std::this_thread::sleep_for(delay); }

// The path FUSE gives ("/a/b"), relative to the source folder.
const char* relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int result(int status) { return status < 0 ? -errno : 0; }

// An open folder and where its reading stands.
struct open_folder {
  DIR* dir;
  off_t offset;
};

void* slow_init(fuse_conn_info*, fuse_config* config) {
  // Inode numbers and attributes as the source has them, so that identities
  // are the files' own; the kernel caches names and attributes for its
  // usual second.
  config->use_ino = 1;
  return nullptr;
}

int slow_getattr(const char* path, struct stat* st, fuse_file_info*) {
  wait_a_while();
  return result(fstatat(source_fd, relative(path), st, AT_SYMLINK_NOFOLLOW));
}

int slow_readlink(const char* path, char* buffer, size_t size) {
  wait_a_while();
  const ssize_t got = readlinkat(source_fd, relative(path), buffer, size - 1);
  if (got < 0) return -errno;
  buffer[got] = '\0';
  return 0;
}

int slow_opendir(const char* path, fuse_file_info* info) {
  wait_a_while();
  const int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  info->fh = reinterpret_cast<std::uintptr_t>(new open_folder{dir, 0});
  return 0;
}

// One page of entries a request: the filler says when the kernel's buffer
// is full, and the next request goes on from the offset given.
int slow_readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* info,
                 fuse_readdir_flags) {
  wait_a_while();
  auto* folder = reinterpret_cast<open_folder*>(info->fh);
  if (offset != folder->offset) {
    seekdir(folder->dir, offset);
    folder->offset = offset;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder->dir);
    if (entry == nullptr) return -errno;
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, entry->d_off, static_cast<fuse_fill_dir_flags>(0)) != 0) {
      // Not taken: given again by the next request.
      seekdir(folder->dir, folder->offset);
      return 0;
    }
    folder->offset = entry->d_off;
  }
}

int slow_releasedir(const char*, fuse_file_info* info) {
  wait_a_while();
  auto* folder = reinterpret_cast<open_folder*>(info->fh);
  closedir(folder->dir);
  delete folder;
  return 0;
}

int slow_mkdir(const char* path, mode_t mode) {
  wait_a_while();
  return result(mkdirat(source_fd, relative(path), mode));
}

int slow_unlink(const char* path) {
  wait_a_while();
  return result(unlinkat(source_fd, relative(path), 0));
}

int slow_rmdir(const char* path) {
  wait_a_while();
  return result(unlinkat(source_fd, relative(path), AT_REMOVEDIR));
}

int slow_symlink(const char* target, const char* path) {
  wait_a_while();
  return result(symlinkat(target, source_fd, relative(path)));
}

int slow_rename(const char* from, const char* to, unsigned int flags) {
  wait_a_while();
  if (flags != 0) return -EINVAL;
  return result(renameat(source_fd, relative(from), source_fd, relative(to)));
}

int slow_chmod(const char* path, mode_t mode, fuse_file_info*) {
  wait_a_while();
  return result(fchmodat(source_fd, relative(path), mode, 0));
}

int slow_truncate(const char* path, off_t size, fuse_file_info* info) {
  wait_a_while();
  if (info != nullptr) return result(ftruncate(static_cast<int>(info->fh), size));
  const int fd = openat(source_fd, relative(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int status = result(ftruncate(fd, size));
  close(fd);
  return status;
}

int slow_utimens(const char* path, const timespec times[2], fuse_file_info*) {
  wait_a_while();
  return result(utimensat(source_fd, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

int slow_open(const char* path, fuse_file_info* info) {
  wait_a_while();
  const int fd = openat(source_fd, relative(path), (info->flags & ~O_NOFOLLOW) | O_CLOEXEC);
  if (fd < 0) return -errno;
  info->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int slow_create(const char* path, mode_t mode, fuse_file_info* info) {
  wait_a_while();
  const int fd = openat(source_fd, relative(path), info->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  info->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int slow_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  wait_a_while();
  const ssize_t got = pread(static_cast<int>(info->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int slow_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  wait_a_while();
  const ssize_t put = pwrite(static_cast<int>(info->fh), buffer, size, offset);
  return put < 0 ? -errno : static_cast<int>(put);
}

int slow_release(const char*, fuse_file_info* info) {
  wait_a_while();
  close(static_cast<int>(info->fh));
  return 0;
}

int slow_statfs(const char* path, struct statvfs* st) {
  wait_a_while();
  const int fd = openat(source_fd, relative(path), O_RDONLY | O_CLOEXEC | O_PATH);
  if (fd < 0) return -errno;
  const int status = result(fstatvfs(fd, st));
  close(fd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Our own arguments first: the delay and the source; the rest is FUSE's.
  std::vector<char*> fuse_args = {argv[0]};
  const char* source = nullptr;
  bool threads_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--delay-ms=")) {
      delay = std::chrono::microseconds(static_cast<long long>(std::atof(argv[i] + 11) * 1000));
    } else if (source == nullptr && !arg.starts_with("-")) {
      source = argv[i];
    } else {
      if (arg.find("max_threads=") != std::string_view::npos) threads_given = true;
      fuse_args.push_back(argv[i]);
    }
  }
  if (source == nullptr || fuse_args.size() < 2) {
    std::fprintf(stderr, "usage: slow_fs [--delay-ms=N] SOURCE MOUNTPOINT [FUSE options]\n");
    return 2;
  }
  source_fd = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source_fd < 0) {
    std::fprintf(stderr, "slow_fs: %s: %s\n", source, std::strerror(errno));
    return 1;
  }
  static char threads[] = "-omax_threads=64";
  if (!threads_given) fuse_args.push_back(threads);
  fuse_args.push_back(nullptr);

  fuse_operations operations{};
  operations.init = slow_init;
  operations.getattr = slow_getattr;
  operations.readlink = slow_readlink;
  operations.opendir = slow_opendir;
  operations.readdir = slow_readdir;
  operations.releasedir = slow_releasedir;
  operations.mkdir = slow_mkdir;
  operations.unlink = slow_unlink;
  operations.rmdir = slow_rmdir;
  operations.symlink = slow_symlink;
  operations.rename = slow_rename;
  operations.chmod = slow_chmod;
  operations.truncate = slow_truncate;
  operations.utimens = slow_utimens;
  operations.open = slow_open;
  operations.create = slow_create;
  operations.read = slow_read;
  operations.write = slow_write;
  operations.release = slow_release;
  operations.statfs = slow_statfs;
  return fuse_main(static_cast<int>(fuse_args.size()) - 1, fuse_args.data(), &operations, nullptr);
}
