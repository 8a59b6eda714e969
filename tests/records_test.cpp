#include "records.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// The folder table keeps part of each identity and each name apart from
// the records: every folder gives back the whole of both, past every bound
// of the records' fields.
TEST(FolderTable, GivesBackEveryNameAndIdentityWhole) {
  folder_table folders;
  std::vector<std::string> names;
  std::vector<file_id> ids;
  const auto add = [&](std::string name, const file_id& id) {
    EXPECT_EQ(folders.add(kNoFolder, name, id, folder_role::tidied), names.size());
    names.push_back(std::move(name));
    ids.push_back(id);
  };
  // A chosen folder's path longer than a block of names, then names that
  // fill blocks to their last byte and past it.
  add("/" + std::string((std::size_t{1} << 20) + 3, 'p'), {1, 2, 0});
  add("", {1, 3, 0});
  for (int i = 0; i < 5000; ++i) add(std::string(1 + i % 400, static_cast<char>('a' + i % 26)), {1, 10u + i, 0});
  // More devices than a 16-bit place tells, an id's upper half, and the
  // largest values.
  for (std::uint64_t device = 2; device < 70000; ++device) add(std::to_string(device), {device, 7, device % 3});
  add("max", {~0ull, ~0ull, ~0ull});
  add("back", {5, 8, 0});
  ASSERT_EQ(folders.size(), names.size());
  for (std::uint32_t at = 0; at < names.size(); ++at) {
    ASSERT_EQ(folders.name(at), names[at]) << at;
    ASSERT_EQ(folders.id(at), ids[at]) << at;
    ASSERT_TRUE(folders.has_id(at, ids[at])) << at;
    file_id other = ids[at];
    other.device ^= 1;
    ASSERT_FALSE(folders.has_id(at, other)) << at;
    other = ids[at];
    other.inode_high ^= 1;
    ASSERT_FALSE(folders.has_id(at, other)) << at;
  }
}

}  // namespace
}  // namespace bookcull
