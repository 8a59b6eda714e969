// The scan with a second thread listing ahead, and with a pool of threads
// listing several folders at once, finds the same files, folders and
// failures, in the same order, as the scan without them, on real trees;
// and leaves no folder open.

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/posix/posix.h"
#include "recording_platform.h"
#include "scan.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

// A random wait of up to `at_most`, as on a network share that answers
// some requests sooner than others.
void wait_up_to(std::chrono::microseconds at_most) {
  if (at_most.count() == 0) return;
  thread_local std::minstd_rand random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::microseconds(random() % at_most.count()));
}

// How a scan lists: on its own; with the second thread; and with a pool of
// listers, whose listings count as slow past `slow` (0: every one).
struct listing_way {
  const char* name;
  bool list_ahead;
  std::size_t listers_at_most;
  std::chrono::microseconds slow;
  std::chrono::microseconds delay_at_most;
};

// How many files and folders this process has open.
std::size_t open_handles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Everything a scan found, as text.
std::vector<std::string> scan_of(const std::string& root, const listing_way& way, std::size_t* listers = nullptr) {
  const std::size_t open_before = open_handles();
  posix_platform real;
  paced_file_system paced(real, [&way] { wait_up_to(way.delay_at_most); });
  recording_console lines;
  library files;
  scan_state state(paced, lines, files);
  state.list_ahead = way.list_ahead;
  state.listers_at_most = way.listers_at_most;
  state.slow_listing = way.slow;
  files.root = root + "/";
  const scan_result result = scan_tree(state, files.root);
  std::vector<std::string> found = found_by_scan(result, files, lines.lines);
  if (listers != nullptr) *listers = state.listers_used;
  EXPECT_EQ(open_handles(), open_before) << way.name << ": every folder the scan opened is closed";
  return found;
}

using std::chrono::microseconds;
constexpr listing_way kAlone = {"alone", false, 0, microseconds(400), microseconds(0)};
// Each way is compared with the walk alone on the same trees.
constexpr listing_way kWays[] = {
    {"second thread", true, 0, microseconds(400), microseconds(0)},
    {"pool, every listing slow", true, 16, microseconds(0), microseconds(0)},
    {"one lister, every listing slow", true, 1, microseconds(0), microseconds(0)},
    {"pool, random delays", true, 16, microseconds(50), microseconds(300)},
    {"two threads, random delays", true, 0, microseconds(400), microseconds(300)},
    {"many threads, random delays", true, 16, microseconds(0), microseconds(100)},
};

TEST(Walk, ListingAheadFindsWhatTheWalkAloneFinds) {
  EXPECT_TRUE(posix_platform().lists_in_parallel()) << "the second thread is used on Linux";
  std::mt19937 random(20261216);
  for (int round = 0; round < 60; ++round) {
    temp_dir dir;
    const std::string root = dir / "lib";
    make_random_tree(random, root, 40, 600);
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<std::string> alone = scan_of(root, kAlone);
    for (const listing_way& way : kWays) {
      // The delays make a round slow: every fourth has them.
      if (way.delay_at_most.count() > 0 && round % 4 != 0) continue;
      EXPECT_EQ(scan_of(root, way), alone) << way.name;
    }
  }
}

// A tree large enough that the walk hands over many batches, and the
// listings' and the handover's memory is used again many times.
TEST(Walk, ListingAheadFindsWhatTheWalkAloneFindsOnALargeTree) {
  temp_dir dir;
  const std::string root = dir / "lib";
  std::mt19937 random(99);
  make_random_tree(random, root, 3000, 20000);
  const std::vector<std::string> alone = scan_of(root, kAlone);
  for (const listing_way& way : kWays) {
    if (way.delay_at_most.count() == 0) {
      EXPECT_EQ(scan_of(root, way), alone) << way.name;
    }
  }
}

// Links that lead back up and across the tree: the threads list folders
// through one way while the walk comes to them through another, and pass
// over what the walk has seen.
TEST(Walk, FoldersReachedByManyWaysAreFoundAsTheWalkAloneFindsThem) {
  temp_dir dir;
  const std::string root = dir / "lib";
  std::mt19937 random(7);
  for (int shelf = 0; shelf < 12; ++shelf) {
    const std::string path = root + "/s" + std::to_string(shelf);
    make_folder(path + "/inner");
    for (int book = 0; book < 30; ++book) write_file(path + "/inner/b" + std::to_string(book) + ".epub");
  }
  for (int link = 0; link < 40; ++link) {
    const std::string from = root + "/s" + std::to_string(random() % 12) + (random() % 2 ? "/inner" : "");
    const std::string to = random() % 4 == 0 ? root : root + "/s" + std::to_string(random() % 12);
    make_symlink(to, from + "/way " + std::to_string(link));
  }
  const std::vector<std::string> alone = scan_of(root, kAlone);
  for (int round = 0; round < 5; ++round) {
    for (const listing_way& way : kWays) EXPECT_EQ(scan_of(root, way), alone) << way.name << ", round " << round;
  }
}

// On a tree whose folders wait long enough to be slow, the pool grows, and
// stays within its bound; where none is slow it never starts.
TEST(Walk, ThePoolGrowsOnlyWhileListingsAreSlow) {
  temp_dir dir;
  const std::string root = dir / "lib";
  for (int shelf = 0; shelf < 8; ++shelf) {
    for (int folder = 0; folder < 5; ++folder) {
      const std::string path = root + "/s" + std::to_string(shelf) + "/f" + std::to_string(folder);
      make_folder(path);
      for (int book = 0; book < 3; ++book) write_file(path + "/b" + std::to_string(book + folder) + ".epub");
    }
  }
  const std::vector<std::string> alone = scan_of(root, kAlone);
  struct {
    listing_way way;
    std::size_t fewest, most;
  } const cases[] = {
      {{"every listing slow", true, 16, microseconds(0), microseconds(0)}, 2, 16},
      {{"at most three", true, 3, microseconds(0), microseconds(0)}, 2, 3},
      {{"none slow", true, 16, microseconds(60'000'000), microseconds(0)}, 0, 0},
      {{"delays", true, 16, microseconds(200), microseconds(2000)}, 2, 16},
  };
  for (const auto& c : cases) {
    std::size_t listers = 0;
    EXPECT_EQ(scan_of(root, c.way, &listers), alone) << c.way.name;
    EXPECT_GE(listers, c.fewest) << c.way.name;
    EXPECT_LE(listers, c.most) << c.way.name;
  }
}

}  // namespace
}  // namespace bookcull
