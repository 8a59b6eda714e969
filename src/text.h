// Small helpers for UTF-8 text that may hold bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bookcull {

// Number of characters (code points) in `text`. A byte that does not start
// a well-formed sequence counts as one character of its own.
std::size_t count_chars(std::string_view text);

// `text` made safe to print on one line: every control byte (0x00-0x1F and
// 0x7F) becomes "\x" and two lower-case hex digits; all else is unchanged.
std::string printable(std::string_view text);

}  // namespace bookcull
