// The floor of a walk: the least a program can do to find every file below
// a folder, for the bench to time bookcull's scan against.
//
//   walk_floor ROOT            one thread
//   walk_floor_two ROOT        two threads
//
// Every folder is opened on its parent's handle (openat, O_DIRECTORY),
// listed with getdents64 into 64 KiB and closed; an entry's kind is taken
// from d_type alone. No record, sort or check. One thread walks depth
// first, a folder's sub-folders opened through it as the walk comes to
// them. With two threads, both take folders from one shared stack of open
// folder handles, and each pushes the sub-folders it opened 256 at a time
// (a folder of more sub-folders than the process may have open cannot be
// walked so). Prints how many files it found; fails when a folder could not
// be opened, since a floor that skipped some would time less than the walk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifndef WALK_FLOOR_THREADS
#define WALK_FLOOR_THREADS 1
#endif

namespace {

constexpr std::size_t kBuffer = 64 * 1024;
constexpr std::size_t kPushAtOnce = 256;

bool dot_or_dot_dot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Sub-folders that could not be opened: a floor that skipped folders would
// time less than the walk, so the run fails.
std::atomic<std::uint64_t> unopened{0};

// Lists the open folder `fd` and closes it: counts its files into `files`
// and opens its sub-folders, each handed to `push`.
template <typename pusher>
void list(int fd, std::uint64_t& files, char* buffer, pusher&& push) {
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, kBuffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_type == DT_REG) {
        ++files;
      } else if (entry->d_type == DT_DIR && !dot_or_dot_dot(entry->d_name)) {
        const int sub = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (sub >= 0) {
          push(sub);
        } else {
          ++unopened;
        }
      }
    }
  }
  close(fd);
}

// One thread, depth first: a folder stays open while its sub-folders are
// walked, each opened through it when its turn comes, so that no more
// folders are open than the tree is deep (a folder of 67,000 sub-folders
// would need as many handles at once if they were opened as it is listed).
std::uint64_t walk_one_thread(int root) {
  std::vector<char> buffer(kBuffer);
  struct level {
    int fd;
    std::vector<char> names;  // its sub-folders' names, each ending in a 0
    std::size_t next = 0;
  };
  std::vector<level> path;
  std::uint64_t files = 0;
  const auto enter = [&](int fd) {
    level here{fd, {}};
    for (;;) {
      const long got = syscall(SYS_getdents64, fd, buffer.data(), kBuffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
        at += entry->d_reclen;
        if (entry->d_type == DT_REG) {
          ++files;
        } else if (entry->d_type == DT_DIR && !dot_or_dot_dot(entry->d_name)) {
          here.names.insert(here.names.end(), entry->d_name, entry->d_name + std::strlen(entry->d_name) + 1);
        }
      }
    }
    path.push_back(std::move(here));
  };
  enter(root);
  while (!path.empty()) {
    level& top = path.back();
    if (top.next == top.names.size()) {
      close(top.fd);
      path.pop_back();
      continue;
    }
    const char* name = top.names.data() + top.next;
    top.next += std::strlen(name) + 1;
    const int sub = openat(top.fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (sub < 0) {
      ++unopened;
      continue;
    }
    enter(sub);
  }
  return files;
}

// Two threads on one stack of open folders.
class shared_walk {
 public:
  explicit shared_walk(int root) : stack_{root}, pending_(1) {}

  void run(std::atomic<std::uint64_t>& total) {
    std::vector<char> buffer(kBuffer);
    std::vector<int> mine;
    std::uint64_t files = 0;
    for (;;) {
      int fd;
      {
        std::unique_lock lock(mutex_);
        ++waiting_;
        more_.wait(lock, [this] { return !stack_.empty() || pending_ == 0; });
        --waiting_;
        if (stack_.empty()) break;
        fd = stack_.back();
        stack_.pop_back();
      }
      list(fd, files, buffer.data(), [&](int sub) {
        mine.push_back(sub);
        if (mine.size() == kPushAtOnce) hand_over(mine, false);
      });
      hand_over(mine, true);
    }
    total += files;
  }

 private:
  // Puts `opened` on the shared stack; `done` when the folder they came
  // from is listed.
  void hand_over(std::vector<int>& opened, bool done) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      stack_.insert(stack_.end(), opened.begin(), opened.end());
      pending_ += opened.size();
      if (done) --pending_;
      wake = (!opened.empty() || pending_ == 0) && waiting_ > 0;
    }
    if (wake) more_.notify_all();
    opened.clear();
  }

  std::mutex mutex_;
  std::condition_variable more_;
  std::vector<int> stack_;
  std::size_t pending_;      // folders on the stack or being listed
  std::size_t waiting_ = 0;  // threads waiting for a folder
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (root < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }
  std::uint64_t files = 0;
  if (WALK_FLOOR_THREADS == 1) {
    files = walk_one_thread(root);
  } else {
    shared_walk walk(root);
    std::atomic<std::uint64_t> total{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < WALK_FLOOR_THREADS; ++i) threads.emplace_back([&] { walk.run(total); });
    for (std::thread& thread : threads) thread.join();
    files = total;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(files));
  if (unopened > 0) {
    std::fprintf(stderr, "%s: %llu folders could not be opened (too many open at once?)\n", argv[0],
                 static_cast<unsigned long long>(unopened.load()));
    return 1;
  }
  return 0;
}
