/*
 * Checks how a duplicate group's keeper is chosen and what stays behind. take_keeper takes the
 * best-ranked member out of the group by a format table; given the library as well, it prefers
 * members in kept folders and leaves only tidied-folder members in the group. The same tables
 * drive same_format, which decides whether two extensions are one format, and the two built-in
 * tables are checked to differ only in their first two rows. has_copy_mark is checked against base
 * names with and without a copy mark. Each test fills its entries vector completely before
 * pointing a duplicate_group at its members.
 */
#include "keeper.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "records.h"
#include "options.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

// Extensions of one group, in group order; returns the kept one's index.
int keeper_of(const std::vector<std::string>& extensions, const format_table& table) {
  text_store texts;
  std::vector<file_entry> entries;
  for (const std::string& extension : extensions) entries.push_back(file_entry::named(texts.keep("x." + extension)));
  // Every entry is pushed before any address is taken, since a later push could move the vector
  // and leave the group's pointers dangling.
  duplicate_group group;
  for (file_entry& entry : entries) group.push_back(&entry);
  const file_entry* keeper = take_keeper(group, table);
  EXPECT_EQ(group.size(), extensions.size() - 1);
  EXPECT_EQ(std::find(group.begin(), group.end(), keeper), group.end()) << "keeper taken out";
  // The keeper points into entries, so the pointer difference is its position as given, e.g. 1 for
  // the epub in {MOBI, epub} under the epub-first table.
  return static_cast<int>(keeper - entries.data());
}

TEST(TakeKeeper, FollowsTheTableOfEachBuild) {
  // Each row gives a group's extensions and the expected keeper's index under the epub-first and
  // mobi-first tables. A row matches an all-lower or all-upper extension that contains it: xhtml
  // ranks as html while htm matches nothing, so {htm, xhtml} keeps index 1; azw matches no row, so
  // azw3 wins. Dropping the winner each time from the six-member row walks down the ranking: azw3
  // at 5, then pdf at 4, chm at 2 and html at 1.
  const struct {
    std::vector<std::string> group;
    int epub_first;
    int mobi_first;
  } cases[] = {
      {{"epub", "pdf"}, 0, 0},
      {{"epub", "mobi"}, 0, 1},
      {{"MOBI", "epub"}, 1, 0},
      {{"docx", "txt"}, 0, 0},  // a substring counts: docx is a doc
      {{"htm", "xhtml"}, 1, 1},
      {{"jpg", "png"}, 0, 0},    // nothing listed: the first one
      {{"epub", "epub"}, 0, 0},  // the first found
      {{"EPUB", "epub"}, 0, 0},
      {{"Epub", "txt"}, 1, 1},  // mixed case matches no row
      {{"azw", "azw3"}, 1, 1},
      {{"txt", "html", "chm", "doc", "pdf", "azw3"}, 5, 5},
      {{"txt", "html", "chm", "doc", "pdf"}, 4, 4},
      {{"txt", "html", "chm"}, 2, 2},
      {{"txt", "html"}, 1, 1},
  };
  // Only the rows holding both epub and mobi give different answers for the two tables.
  for (const auto& c : cases) {
    EXPECT_EQ(keeper_of(c.group, epub_first_formats), c.epub_first) << c.group[0] << "," << c.group[1];
    EXPECT_EQ(keeper_of(c.group, mobi_first_formats), c.mobi_first) << c.group[0] << "," << c.group[1];
  }
}

// Every row beats every row below it, whichever comes first in the group.
TEST(TakeKeeper, EveryRowBeatsTheRowsBelowIt) {
  // The full ranking, best first, as the epub-first table should hold it.
  const std::vector<std::string> epub_first = {"epub", "mobi", "azw3", "pdf", "doc", "chm", "html", "txt"};
  std::vector<std::string> mobi_first = epub_first;
  // The mobi-first table differs only in its first two rows, so its ranking is this one with those
  // two swapped.
  std::swap(mobi_first[0], mobi_first[1]);
  for (const auto& [table, order] :
       {std::pair{&epub_first_formats, epub_first}, std::pair{&mobi_first_formats, mobi_first}}) {
    for (std::size_t better = 0; better < order.size(); ++better) {
      for (std::size_t worse = better + 1; worse < order.size(); ++worse) {
        // With the worse format placed first, the keeper must still be the better one at index 1,
        // so group order does not override a ranked format.
        EXPECT_EQ(keeper_of({order[worse], order[better]}, *table), 1) << order[better] << " over " << order[worse];
        EXPECT_EQ(keeper_of({order[better], order[worse]}, *table), 0) << order[better] << " over " << order[worse];
      }
    }
  }
}

// Two extensions are one format when the table's matching puts them in one
// row ("docx" is a doc, "kepub" an epub, "xhtml" an html, as for the keeper
// and -b); two that match no row are one format when they are equal but for
// ASCII case.
TEST(SameFormat, IsTheTablesOwnMatching) {
  std::string problem;
  // A table built from the epub-first one with pdf and txt given as this run's preference; problem
  // receives the reason when none can be built.
  const auto pdf_first = preferred_table(epub_first_formats, "pdf,txt", problem);
  ASSERT_TRUE(pdf_first) << problem;
  // A pair is one format when both match the same row, as "pdf" and "PDFx", which contains the
  // upper spelling PDF. Extensions that match no row must be equal but for ASCII case, so "jpg"
  // and "jpgx" differ.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"epub", "epub", true},  {"doc", "docx", true},   {"epub", "kepub", true}, {"EPUB", "epub", true},
      {"html", "xhtml", true}, {"DOCX", "doc", true},   {"jpg", "JPG", true},    {"Md", "mD", true},
      {"", "", true},          {"epub", "mobi", false}, {"azw", "azw3", false},  {"htm", "html", false},
      {"jpg", "png", false},   {"jpg", "jpgx", false},  {"Epub", "epub", false},  // mixed case matches no row
      {"txt", "", false},      {"pdf", "PDFx", true},   {"é", "É", false},        // ASCII case only
  };
  // Row order differs across the three tables, yet every answer must be the same, since only which
  // row an extension matches counts.
  for (const format_table* table : {&epub_first_formats, &mobi_first_formats, &*pdf_first}) {
    for (const auto& c : cases) {
      EXPECT_EQ(same_format(c.a, c.b, *table), c.same) << c.a << " " << c.b;
      // Each pair is also checked in reverse, so same_format must give the same answer whichever
      // argument comes first.
      EXPECT_EQ(same_format(c.b, c.a, *table), c.same) << c.b << " " << c.a;
    }
  }
}

TEST(FormatTables, DifferOnlyInTheOrderOfTheFirstTwoRows) {
  const auto& e = epub_first_formats;
  const auto& m = mobi_first_formats;
  EXPECT_EQ(e[0].lower, "epub");
  EXPECT_EQ(m[0].lower, "mobi");
  // The first two rows swap between the tables; rows from index 2 onward must match exactly.
  EXPECT_EQ(e[0].lower, m[1].lower);
  EXPECT_EQ(e[1].lower, m[0].lower);
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (i >= 2) {
      EXPECT_EQ(e[i].lower, m[i].lower);
    }
    for (const auto* table : {&e, &m}) {
      std::string upper((*table)[i].lower);
      // The cast to unsigned char keeps negative char values away from std::toupper, which does
      // not accept them.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Each row's upper spelling must be its lower one in ASCII capitals, e.g. EPUB for epub.
      EXPECT_EQ((*table)[i].upper, upper);
    }
  }
}

TEST(CopyMarks, EachMarkOfTheTableAndWhatIsNoMark) {
  // A number in parentheses counts only from 1 to 999 without a leading zero ("(0)", "(1000)" and
  // "(01)" fail), with both parentheses half-width or both full-width. A mark must follow some
  // name ("(1)" alone fails) and end the base name ("Book (1) epub" fails). After a Copy word, a
  // number needs parentheses ("Book - Copy 2" fails).
  const struct {
    const char* base_name;
    bool marked;
  } cases[] = {
      {"Book (1)", true},     {"Book (999)", true},     {"Book(2)", true},
      {"Book（3）", true},    {"三体 - 副本", true},    {"三体 - 副本 (2)", true},
      {"三体 - 复制", true},  {"Book - Copy", true},    {"Book - Copy (12)", true},
      {"Book copy", true},    {"Book copy 3", true},    {"Book (copy)", true},
      {"三体的副本", true},   {"Book", false},          {"Book (0)", false},
      {"Book (1000)", false}, {"Book (01)", false},     {"Book ()", false},
      {"Book (a)", false},    {"Book (1) epub", false}, {"Book - Copy 2", false},
      {"Book copy0", false},  {"Book Copy", false},     {"Book - 副本 (1000)", false},
      {"Book（1)", false},    {"(1)", false},  // a mark and nothing before it
      {"副本", false},        {"的副本", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_copy_mark(c.base_name), c.marked) << c.base_name;
}

TEST(KeeperChoice, KeptMembersAllStayAndTheBestOfThemIsTheKeeper) {
  // Folders 0 and 1 are kept.
  const struct {
    std::vector<std::pair<std::uint32_t, std::string>> members;  // folder, name
    std::string keeper;
    lines left;
  } cases[] = {
      {{{2, "x.epub"}, {0, "x.pdf"}, {1, "x.mobi"}}, "x.mobi", {"x.epub"}},
      {{{0, "x.txt"}, {1, "x.txt"}, {2, "x.txt"}}, "x.txt", {"x.txt"}},
      {{{0, "x.pdf"}, {0, "x.epub"}}, "x.epub", {}},
      {{{2, "x.pdf"}, {3, "x.epub"}}, "x.epub", {"x.pdf"}},
  };
  library files;
  // Folders take ids in the order they are added, 0 to 3, so the two kept ones come first.
  for (const folder_role role : {folder_role::kept, folder_role::kept, folder_role::tidied, folder_role::tidied}) {
    files.folders.add(kNoFolder, {}, {}, role);
  }
  for (const auto& c : cases) {
    text_store texts;
    std::vector<file_entry> entries;
    for (const auto& [folder, name] : c.members) {
      entries.push_back(file_entry::kept(texts, name, std::string_view(name).substr(0, 1)));
      entries.back().folder = folder;
    }
    duplicate_group group;
    for (file_entry& entry : entries) group.push_back(&entry);
    // Members in kept folders win first: in the first case the mobi in folder 1 beats the epub in
    // folder 2 though epub ranks higher, and the pdf, also in a kept folder, is not left in the
    // group. With no kept member, as in the last case, the format alone decides.
    const file_entry* keeper = take_keeper(group, epub_first_formats, files);
    EXPECT_EQ(keeper->name(), c.keeper);
    // Only the all-txt case reaches this check: three equal names, so the first found must be the
    // keeper.
    if (c.members[0].first < 2 && c.keeper == "x.txt") {
      EXPECT_EQ(keeper, &entries[0]) << "the first of equals";
    }
    lines left;
    for (const file_entry* member : group) {
      left.push_back(std::string(member->name()));
      // Whatever stays in the group lies in a tidied folder, with an id of 2 or more.
      EXPECT_GE(member->folder, 2u);
    }
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace bookcull
