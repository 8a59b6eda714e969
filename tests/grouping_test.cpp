/*
 * Checks group_duplicates and join_groups against tables of small cases and against a plain stable
 * sort over random libraries. Each test builds file_entry values from "base.extension" strings,
 * runs the grouping, and turns every returned entry pointer back into its index in the entries
 * vector, so a result is a list of index lists. Besides the groups, the tests check the duplicate
 * mark each entry carries afterwards and that the entries themselves stay in scan order. In
 * joined_of, join_groups is fed the name groups that group_duplicates made from the same entries.
 */
#include "grouping.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// Entries given as "base_name.extension"; groups returned as indexes into them.
std::vector<std::vector<int>> groups_of(const std::vector<std::string>& names, std::vector<file_entry>* kept = nullptr,
                                        name_hash hash = nullptr) {
  std::vector<file_entry> entries;
  for (const std::string& name : names) {
    const std::string_view text = name;
    entries.push_back(file_entry::named(text));
  }
  std::vector<std::vector<int>> out;
  // A null hash picks the overload without one, so the table cases run through both.
  for (const duplicate_group& group : hash ? group_duplicates(entries, hash) : group_duplicates(entries)) {
    std::vector<int>& indexes = out.emplace_back();
    // Subtracting the vector's start gives the entry's scan-order index, which only works because
    // the group pointers point into this same vector.
    for (const file_entry* entry : group) indexes.push_back(static_cast<int>(entry - entries.data()));
  }
  // Grouping must leave the vector in scan order, since callers read results as indexes into it.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[i].name(), names[i]) << "scan order kept";
  // Copied after grouping, so the caller sees the duplicate marks grouping set.
  if (kept != nullptr) *kept = entries;
  return out;
}

using G = std::vector<std::vector<int>>;

TEST(GroupDuplicates, Cases) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    G groups;
  } cases[] = {
      {"nothing", {}, {}},
      {"distinct names", {"a.epub", "b.epub", "c.pdf"}, {}},
      {"two formats", {"x.pdf", "x.epub"}, {{1, 0}}},
      {"same name twice keeps scan order", {"x.epub", "y.txt", "x.epub"}, {{0, 2}}},
      {"case matters in names", {"x.epub", "X.epub"}, {}},
      {"capitals sort first", {"x.epub", "x.EPUB"}, {{1, 0}}},
      {"three formats", {"x.txt", "x.epub", "x.pdf"}, {{1, 2, 0}}},
      {"runs cut exactly", {"z.b", "x.a", "y.a", "z.a", "x.b"}, {{1, 4}, {3, 0}}},
      {"empty base names group", {".epub", ".pdf", "a.txt"}, {{0, 1}}},
      {"unlisted formats group too", {"notes.ini", "notes.ini"}, {{0, 1}}},
      {"code point order", {"书.txt", "书.epub", "b.txt", "b.epub"}, {{3, 2}, {1, 0}}},
  };
  // Within a group, entries run by extension in byte order ("x.EPUB" before "x.epub", epub before
  // pdf before txt); groups run by base name in byte order, so "b" comes before "书".
  for (const auto& c : cases) EXPECT_EQ(groups_of(c.names), c.groups) << c.what;
  // Names are told apart by a hash first: when different names share one,
  // nothing changes.
  for (const name_hash hash : {+[](std::string_view) -> std::size_t { return 7; },
                               +[](std::string_view name) -> std::size_t { return name.size(); }}) {
    // The same table must come out when the hash is forced to collide, as the hash only speeds up
    // telling names apart.
    for (const auto& c : cases) EXPECT_EQ(groups_of(c.names, nullptr, hash), c.groups) << c.what;
  }
}

// The groups, numbers and marks of a plain stable sort of every entry by
// base name and extension, walked from first to last.
std::vector<std::vector<int>> sorted_groups_of(std::vector<file_entry>& entries) {
  std::vector<int> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so entries with equal base name and extension keep scan order. Example: "z.b", "x.a",
  // "y.a", "z.a", "x.b" sort to indexes 1, 4, 2, 3, 0.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (entries[a].base_name() != entries[b].base_name()) return entries[a].base_name() < entries[b].base_name();
    return entries[a].extension() < entries[b].extension();
  });
  std::vector<std::vector<int>> groups;
  // Runs of equal base name become groups when longer than one: in the example above, {1, 4} and
  // {3, 0}, with y.a left out.
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && entries[order[last]].base_name() == entries[order[first]].base_name()) ++last;
    for (std::size_t k = first; k < last; ++k) {
      // Singles get false too, so the reference marks every entry and none keeps an earlier value.
      entries[order[k]].duplicate = last - first > 1;
    }
    if (last - first > 1) groups.emplace_back(order.begin() + first, order.begin() + last);
    first = last;
  }
  return groups;
}

TEST(GroupDuplicates, AgreesWithAPlainSortOnRandomLibraries) {
  // A fixed seed makes any failing round repeat.
  std::mt19937 random(20261216);
  // Some names alike in their first eight bytes and different after them.
  const std::vector<std::string> names = {
      "",         "a",          "b",         "ab",           "书",         "书名",         "x.y",         "A",
      "abcdefgh", "abcdefghij", "abcdefghi", "abcdefgh\x01", "书名书名书", "书名书名书名", "abcdefgh\xFF"};
  const std::vector<std::string> formats = {"epub", "EPUB", "pdf", "txt", ""};
  for (int round = 0; round < 200; ++round) {
    // Up to a few hundred entries over few names: long runs of one name too.
    const std::size_t count = random() % (round % 10 == 0 ? 400 : 30);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
      // Every third round uses only the first two names, "" and "a", giving long runs of one base
      // name.
      texts.push_back(names[random() % (round % 3 == 0 ? 2 : names.size())] + "." + formats[random() % formats.size()]);
    }
    std::vector<file_entry> entries, expected_entries;
    for (const std::string& text : texts) {
      const std::string_view own = text;
      entries.push_back(file_entry::named(own));
    }
    // The reference marks its own copy, so both sides start from the same unmarked entries.
    expected_entries = entries;
    const auto expected = sorted_groups_of(expected_entries);
    // size / 2 makes names whose lengths differ by one collide, e.g. lengths 6 and 7 both give 3.
    for (const name_hash hash :
         {name_hash{nullptr}, +[](std::string_view name) -> std::size_t { return name.size() / 2; }}) {
      // A fresh copy for each hash, so marks from the previous pass cannot hide a missing mark.
      std::vector<file_entry> grouped = entries;
      std::vector<std::vector<int>> got;
      for (const duplicate_group& group : hash ? group_duplicates(grouped, hash) : group_duplicates(grouped)) {
        std::vector<int>& indexes = got.emplace_back();
        for (const file_entry* entry : group) indexes.push_back(static_cast<int>(entry - grouped.data()));
      }
      ASSERT_EQ(got, expected) << "round " << round;
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(grouped[i].duplicate, expected_entries[i].duplicate) << "round " << round << " entry " << i;
      }
    }
  }
}

TEST(GroupDuplicates, MarksEveryEntry) {
  std::vector<file_entry> entries;
  groups_of({"x.txt", "y.epub", "x.epub", "x.pdf"}, &entries);
  // The three x entries form one group and all are marked; y.epub stands alone and stays unmarked.
  EXPECT_TRUE(entries[0].duplicate && entries[2].duplicate && entries[3].duplicate);
  EXPECT_FALSE(entries[1].duplicate);
}

// The name groups of entries given as "base_name.extension", joined
// through `together`; returned as indexes, with the entries' marks.
std::vector<std::vector<int>> joined_of(const std::vector<std::string>& names, const std::vector<entry_set>& together,
                                        std::vector<bool>& marked) {
  std::vector<file_entry> entries;
  for (const std::string& name : names) {
    const std::string_view text = name;
    entries.push_back(file_entry::named(text));
  }
  // join_groups works on top of the name groups, not on the raw entries alone.
  const std::vector<duplicate_group> by_names = group_duplicates(entries);
  std::vector<std::vector<int>> out;
  for (const duplicate_group& group : join_groups(entries, by_names, together)) {
    std::vector<int>& indexes = out.emplace_back();
    for (const file_entry* entry : group) indexes.push_back(static_cast<int>(entry - entries.data()));
  }
  // Marks are read after joining, so entries pulled in only by a set count as duplicates too.
  marked.clear();
  for (const file_entry& entry : entries) marked.push_back(entry.duplicate);
  return out;
}

// Sets merge transitively: {0, 1} and {1, 2} share entry 1, so c, b and a form one group ordered
// by base name (2, 1, 0) while d stays unmarked. Groups are ordered by their smallest base name,
// so {b, z} comes before {x, y}.
TEST(JoinGroups, Cases) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::vector<entry_set> together;
    G groups;
    std::vector<bool> marked;
  } cases[] = {
      {"nothing to join", {"a.epub", "b.epub"}, {}, {}, {false, false}},
      {"name groups alone stay as they are",
       {"b.pdf", "a.txt", "b.epub", "a.epub"},
       {},
       {{3, 1}, {2, 0}},
       {true, true, true, true}},
      {"a set of singles is a group", {"b.epub", "a.pdf", "c.txt"}, {{0, 1}}, {{1, 0}}, {true, true, false}},
      {"a set joins two name groups",
       {"a.epub", "b.pdf", "a.pdf", "b.epub"},
       {{0, 1}},
       {{0, 2, 3, 1}},
       {true, true, true, true}},
      {"sets chain through one entry",
       {"c.txt", "b.txt", "a.txt", "d.txt"},
       {{0, 1}, {1, 2}},
       {{2, 1, 0}},
       {true, true, true, false}},
      {"groups ordered by their smallest base name",
       {"z.txt", "y.txt", "b.txt", "x.txt"},
       {{0, 2}, {1, 3}},
       {{2, 0}, {3, 1}},
       {true, true, true, true}},
      {"scan order kept among equal names", {"a.epub", "b.txt", "a.epub"}, {{2, 1}}, {{0, 2, 1}}, {true, true, true}},
  };
  // Reused across cases; joined_of clears it before filling it.
  std::vector<bool> marked;
  for (const auto& c : cases) {
    EXPECT_EQ(joined_of(c.names, c.together, marked), c.groups) << c.what;
    EXPECT_EQ(marked, c.marked) << c.what;
  }
}

}  // namespace
}  // namespace bookcull
