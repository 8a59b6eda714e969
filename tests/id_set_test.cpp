#include "util/id_set.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// The walk's record of the folders it has been to: one flat table.
TEST(IdSet, TellsEveryIdentityApartAndKnowsEachAgain) {
  id_set seen;
  std::vector<file_id> ids = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {~0ull, ~0ull, ~0ull}};
  // Enough to grow the table many times; inodes in a row, as file systems
  // hand them out, on two devices.
  for (std::uint64_t inode = 2; inode < 5000; ++inode) {
    ids.push_back({7, inode, 0});
    ids.push_back({8, inode, 0});
  }
  for (const file_id& id : ids) EXPECT_TRUE(seen.insert(id).second);
  EXPECT_EQ(seen.size(), ids.size());
  for (const file_id& id : ids) {
    EXPECT_FALSE(seen.insert(id).second);
    EXPECT_TRUE(seen.contains(id));
  }
  EXPECT_FALSE(seen.contains({7, 5000, 0}));
  EXPECT_FALSE(seen.contains({9, 2, 0}));
  seen.clear();
  EXPECT_EQ(seen.size(), 0u);
  EXPECT_FALSE(seen.contains({0, 0, 0}));
  EXPECT_TRUE(seen.insert({0, 0, 0}).second);
}

}  // namespace
}  // namespace bookcull
