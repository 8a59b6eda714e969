#include "util/text.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

TEST(CountChars, CountsCodePointsAndStrayBytesAsOneEach) {
  const struct {
    std::string text;
    std::size_t chars;
  } cases[] = {
      {"", 0},
      {"epub", 4},
      {"电子书", 3},            // three bytes each
      {"\xF0\x9F\x93\x9A", 1},  // a four-byte character
      {"\xFF\xFE", 2},          // not UTF-8 at all
      {"\xE4\xB8", 2},          // a cut-off sequence: two stray bytes
      {"a\x80"
       "b",
       3},                      // a stray continuation byte
      {"\xED\xA0\x80", 1},      // an encoded lone surrogate (Windows names)
      {"\xE0\x80\xAF", 3},      // an overlong form is no character
      {"\xF4\x90\x80\x80", 4},  // nor is one past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(count_chars(c.text), c.chars) << c.text;
}

// Nothing in a name can drive the terminal or reorder the line; everything
// else, Chinese included, is shown as it is.
TEST(Printable, EscapesWhatCouldDriveTheTerminal) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a\nb", "a\\x0ab"},
      {std::string("\x00\x1b[31m\x7f", 7), "\\x00\\x1b[31m\\x7f"},
      {"书 &%-~\\", "书 &%-~\\"},
      {"\xFF\xFE", "\\xff\\xfe"},  // not UTF-8
      {"\xE4\xB8"
       "a",
       "\\xe4\\xb8"
       "a"},                       // a cut-off sequence
      {"\xC0\xAF", "\\xc0\\xaf"},  // an overlong '/'
      {"\xC2\x9B"
       "2J",
       "\\u009b2J"},                                           // C1: a one-character CSI
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},  // the ends of C1; a no-break space stays
      {"\xE2\x80\xAA\xE2\x80\xAE", "\\u202a\\u202e"},          // embeddings and overrides
      {"\xE2\x81\xA6\xE2\x81\xA9", "\\u2066\\u2069"},          // isolates
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5"},  // their neighbours stay
      {"\xED\xA0\x80", "\\ud800"},                                                       // an encoded lone surrogate
      {"\xF0\x9F\x93\x9A", "\xF0\x9F\x93\x9A"},                                          // a four-byte character
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

// A blank that ends a name ("x.pdf ", a folder "lib ") is shown as "\x20",
// so that the line tells it from the name without it; blanks inside a name
// are as they are.
TEST(Printable, ShowsTheBlanksThatEndANameOfAPath) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"/lib/x.pdf ", "/lib/x.pdf\\x20"},
      {"/lib/x.pdf  ", "/lib/x.pdf\\x20\\x20"},
      {"/lib /x.pdf", "/lib\\x20/x.pdf"},
      {"Z:/卷一./x.txt ", "Z:/卷一./x.txt\\x20"},
      {"/my books/x y.pdf", "/my books/x y.pdf"},
      {" x", " x"},
      {" ", "\\x20"},
      {"/a/ /b", "/a/\\x20/b"},
      {"x.pdf \t", "x.pdf \\x09"},  // the tab ends it, and is shown as always
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

TEST(SameIgnoringAsciiCase, OnlyAsciiCapitalsAreTakenAsLowerCase) {
  const struct {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"epub", "EPUB", true},     {"Epub", "ePUB", true}, {"", "", true},
      {"docx", "doc", false},     {"doc", "docx", false}, {"\xc3\x89", "\xc3\xa9", false},  // É and é: not ASCII
      {"[", "{", false},          {"@", "`", false},      {"Z", "z", true},
      {"红楼梦", "红楼梦", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_ignoring_ascii_case(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(same_ignoring_ascii_case(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

// Two names whose heads differ are ordered by them as by their bytes.
TEST(NameHead, OrdersAsTheBytesDoWhereHeadsDiffer) {
  const std::vector<std::string_view> names = {"",      "a",    "a\x01",          "ab",     "abcdefgh", "abcdefgz", "b",
                                               "z\x7f", "\x80", "\xe4\xb8\x8b载", "红楼梦", "\xff\xff"};
  for (const std::string_view a : names) {
    for (const std::string_view b : names) {
      if (name_head(a) != name_head(b)) {
        EXPECT_EQ(name_head(a) < name_head(b), a < b) << a << " " << b;
      }
    }
  }
  EXPECT_EQ(name_head("abcdefgh"), name_head("abcdefghij"));  // past eight bytes only the names tell
  EXPECT_NE(name_head("a"), name_head("a\x01"));
}

}  // namespace
}  // namespace bookcull
