#include "grouping.h"

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// Entries given as "name_nohj.hj"; groups returned as indexes into them.
std::vector<std::vector<int>> groups_of(const std::vector<std::string>& names,
                                        std::vector<file_entry>* kept = nullptr) {
  std::vector<file_entry> sort_list;
  for (const std::string& name : names) {
    const std::string_view path = name;
    const std::size_t dot = path.rfind('.');
    sort_list.push_back({path, path.substr(0, dot), path.substr(dot + 1)});
  }
  std::vector<std::vector<int>> out;
  for (const dup_group& group : group_duplicates(sort_list)) {
    std::vector<int>& indexes = out.emplace_back();
    for (const file_entry* entry : group) indexes.push_back(static_cast<int>(entry - sort_list.data()));
  }
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(sort_list[i].path, names[i]) << "scan order kept";
  if (kept != nullptr) *kept = sort_list;
  return out;
}

using G = std::vector<std::vector<int>>;

TEST(GroupDuplicates, Cases) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    G groups;
  } cases[] = {
      {"nothing", {}, {{}}},
      {"distinct names", {"a.epub", "b.epub", "c.pdf"}, {{}}},
      {"two formats", {"x.pdf", "x.epub"}, {{1, 0}}},
      {"same name twice keeps scan order", {"x.epub", "y.txt", "x.epub"}, {{0, 2}}},
      {"case matters in names", {"x.epub", "X.epub"}, {{}}},
      {"capitals sort first", {"x.epub", "x.EPUB"}, {{1, 0}}},
      {"three formats", {"x.txt", "x.epub", "x.pdf"}, {{1, 2, 0}}},
      {"runs cut exactly", {"z.b", "x.a", "y.a", "z.a", "x.b"}, {{1, 4}, {3, 0}}},
      {"empty base names group", {".epub", ".pdf", "a.txt"}, {{0, 1}}},
      {"unlisted formats group too", {"notes.ini", "notes.ini"}, {{0, 1}}},
      {"code point order", {"书.txt", "书.epub", "b.txt", "b.epub"}, {{3, 2}, {1, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(groups_of(c.names), c.groups) << c.what;
}

TEST(GroupDuplicates, NumbersAndMarksEveryEntry) {
  std::vector<file_entry> entries;
  groups_of({"x.txt", "y.epub", "x.epub", "x.pdf"}, &entries);
  EXPECT_EQ(entries[2].num, 1);
  EXPECT_EQ(entries[3].num, 2);
  EXPECT_EQ(entries[0].num, 3);
  EXPECT_EQ(entries[1].num, 1);
  EXPECT_TRUE(entries[0].repeat && entries[2].repeat && entries[3].repeat);
  EXPECT_FALSE(entries[1].repeat);
}

}  // namespace
}  // namespace bookcull
