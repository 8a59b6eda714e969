#include "text.h"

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
      {"电子书", 3},                   // three bytes each
      {"\xF0\x9F\x93\x9A", 1},          // a four-byte character
      {"\xFF\xFE", 2},                  // not UTF-8 at all
      {"\xE4\xB8", 2},                  // a cut-off sequence: two stray bytes
      {"a\x80" "b", 3},                 // a stray continuation byte
      {"\xED\xA0\x80", 1},              // an encoded lone surrogate (Windows names)
      {"\xE0\x80\xAF", 3},              // an overlong form is no character
      {"\xF4\x90\x80\x80", 4},          // nor is one past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(count_chars(c.text), c.chars) << c.text;
}

TEST(Printable, EscapesControlBytesOnly) {
  EXPECT_EQ(printable("a\nb"), "a\\x0ab");
  EXPECT_EQ(printable(std::string("\x00\x1b[31m\x7f", 7)), "\\x00\\x1b[31m\\x7f");
  EXPECT_EQ(printable("书 &%-\xFF"), "书 &%-\xFF");
}

}  // namespace
}  // namespace bookcull
