#include "folder_set.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// The walk's record of the folders it has been to: one flat table of the
// folders' places in the library's table.
TEST(FolderSet, TellsEveryIdentityApartAndKnowsEachAgain) {
  folder_table folders;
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
    seen.add(folders.add(kNoFolder, {}, id, folder_role::tidied));
  }
  EXPECT_EQ(seen.size(), ids.size());
  for (const file_id& id : ids) EXPECT_TRUE(seen.contains(id));
  // Each record gives back the whole identity it was listed with.
  for (std::uint32_t at = 0; at < ids.size(); ++at) EXPECT_EQ(folders.id(at), ids[at]);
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
