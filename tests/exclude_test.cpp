/*
 * Tests exclusion by name at two levels. A table of pattern and name pairs drives name_matches
 * once case-sensitively and once ignoring case, covering '*', '?', bracket sets and ranges, '\'
 * escapes and names in several scripts. A second table runs the whole flow over a small in-memory
 * tree with exclude patterns, compares the printed lines and checks from the recorded events
 * whether the .git folder was listed.
 */
#include "util/exclude.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "keeper.h"
#include "run_flow.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

// Each row states under which case rule the name should match, and the loop turns that into two
// expectations, so one table covers both calls of the same matcher.
TEST(NameMatches, OneMatcherForBothCaseRules) {
  enum rule { both, linux_only, windows_only, neither };  // where the name matches
  const struct {
    const char* pattern;
    const char* name;
    rule matches;
  } cases[] = {
      {".git", ".git", both},
      {".git", ".GIT", windows_only},
      {".git", "a.git", neither},
      {"*.opf", "metadata.opf", both},
      {"*.opf", "metadata.OPF", windows_only},
      {"*.opf", ".opf", both},
      {"*.opf", "metadata.opf.bak", neither},
      {"cover.jpg", "Cover.JPG", windows_only},
      {"cover.jpg", "cover.jpeg", neither},
      {"?.txt", "a.txt", both},
      {"?.txt", "红.txt", both},  // one character, however many bytes
      {"?.txt", "ab.txt", neither},
      {"?.txt", ".txt", neither},
      {"*", "", both},
      {"", "", both},
      {"a*b*c", "aXbYbZc", both},
      {"a*b*c", "aXbYbZ", neither},
      {"*a*", "bbb", neither},
      {"**", "x", both},
      {"[abc].pdf", "b.pdf", both},
      {"[abc].pdf", "B.pdf", windows_only},
      {"[!abc].pdf", "d.pdf", both},
      {"[^abc].pdf", "a.pdf", neither},
      {"[!abc].pdf", "A.pdf", linux_only},
      {"[a-c]x", "bx", both},
      {"[A-C]x", "bx", windows_only},
      {"[]]", "]", both},
      {"[!]]", "]", neither},
      {"[a-]", "-", both},
      {"[*]", "*", both},
      {"[*]", "x", neither},
      {"[abc", "[abc", both},  // no closing bracket: a bracket of its own
      {"[abc", "a", neither},
      {"Ä*", "äpfel", windows_only},
      {"ΒΙΒΛΙΟ", "βιβλιο", windows_only},
      {"книга*", "КНИГА.epub", windows_only},
      {"ｂｏｏｋ", "ＢＯＯＫ", windows_only},
      {"红楼梦*", "红楼梦 (脂评本).mobi", both},
      {"*\xff*",
       "a\xff"
       "b",
       both},
      // A '\' makes the next character stand for itself, as in the shell.
      {"\\*.epub", "*.epub", both},
      {"\\*.epub", "x.epub", neither},
      {"\\?", "?", both},
      {"\\?", "x", neither},
      {"a\\[b]", "a[b]", both},
      {"a\\[b]", "ab", neither},
      {"\\\\", "\\", both},
      {"x\\", "x\\", both},  // at the end, itself
      {"\\x", "x", both},
      {"\\X", "x", windows_only},
      {"*\\*", "a*", both},
      {"*\\*", "ab", neither},
      {"[[]", "[", both},
      {"?", "\xff", both},   // a byte that is no UTF-8 is one character
      {"ß", "SS", neither},  // one character for one
  };
  // A linux_only row must match only with ignore_case false, and a windows_only row only with
  // true: "*.opf" against "metadata.OPF" expects false, then true.
  for (const auto& c : cases) {
    EXPECT_EQ(name_matches(c.pattern, c.name, false), c.matches == both || c.matches == linux_only)
        << c.pattern << " / " << c.name << ", case-sensitive";
    EXPECT_EQ(name_matches(c.pattern, c.name, true), c.matches == both || c.matches == windows_only)
        << c.pattern << " / " << c.name << ", ignoring case";
  }
}

// Each row rebuilds the same tree, so rows differ only in patterns and case rule; the listing
// check ties walking /lib/.git/ to whether its file appears last in the output.
TEST(Exclude, AMatchingFileTakesNoPartAndAMatchingFolderIsNotWalked) {
  const struct {
    lines patterns;
    bool ignore_case;
    lines printed;
  } cases[] = {
      {{}, false, {"删除:/lib/b/cover.jpg", "删除:/lib/metadata.opf", "删除:/lib/.git/x.pdf"}},
      {{".git", "*.opf"}, false, {"删除:/lib/b/cover.jpg"}},
      {{".GIT", "[C]OVER.JPG"}, false, {"删除:/lib/b/cover.jpg", "删除:/lib/metadata.opf", "删除:/lib/.git/x.pdf"}},
      {{".GIT", "[C]OVER.JPG"}, true, {"删除:/lib/metadata.opf"}},
      {{"b"}, false, {"删除:/lib/.git/x.pdf"}},  // the folder, and what is in it, take no part
  };
  for (const auto& c : cases) {
    fake_platform os;
    // Rows three and four differ only here: ".GIT" and "[C]OVER.JPG" exclude nothing
    // case-sensitively, but exclude .git and the cover.jpg files when case is ignored.
    os.ignore_case = c.ignore_case;
    os.add_file("/lib/a/cover.jpg");
    os.add_file("/lib/b/cover.jpg");
    os.add_file("/lib/b/metadata.opf");
    os.add_file("/lib/metadata.opf");
    os.add_file("/lib/x.epub");
    os.add_file("/lib/.git/x.pdf");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = {"/lib"}, .exclude = c.patterns}), 0);
    EXPECT_EQ(os.printed, c.printed) << ::testing::PrintToString(c.patterns) << c.ignore_case;
    // list_folder records "list " plus the folder with a trailing '/', so this event appears only
    // if the walk listed .git.
    const bool git_walked = std::find(os.events.begin(), os.events.end(), "list /lib/.git/") != os.events.end();
    EXPECT_EQ(git_walked, c.printed.back() == "删除:/lib/.git/x.pdf");
  }
}

}  // namespace
}  // namespace bookcull
