#include "folder_set.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// The walk's record of the folders it has been to: one flat table of the
// folders' places in the library's table.
TEST(FolderSet, TellsEveryIdentityApartAndKnowsEachAgain) {
  std::vector<folder_record> folders;
  folder_set seen(folders);
  std::vector<file_id> ids = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {~0ull, ~0ull, ~0ull}};
  // Enough to grow the table many times; inodes in a row, as file systems
  // hand them out, on two devices.
  for (std::uint64_t inode = 2; inode < 5000; ++inode) {
    ids.push_back({7, inode, 0});
    ids.push_back({8, inode, 0});
  }
  // The table of folders grows (and moves) while the set does, as in a walk.
  for (const file_id& id : ids) {
    EXPECT_FALSE(seen.contains(id));
    folders.push_back({.id = id});
    seen.add(static_cast<std::uint32_t>(folders.size() - 1));
  }
  EXPECT_EQ(seen.size(), ids.size());
  for (const file_id& id : ids) EXPECT_TRUE(seen.contains(id));
  std::vector<file_id> visited;
  seen.for_each([&visited](const file_id& id) { visited.push_back(id); });
  EXPECT_EQ(visited.size(), ids.size());
  EXPECT_FALSE(seen.contains({7, 5000, 0}));
  EXPECT_FALSE(seen.contains({9, 2, 0}));
  seen.clear();
  EXPECT_EQ(seen.size(), 0u);
  EXPECT_FALSE(seen.contains({0, 0, 0}));
  seen.add(0);
  EXPECT_TRUE(seen.contains({0, 0, 0}));
}

}  // namespace
}  // namespace bookcull
