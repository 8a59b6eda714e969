// Traditional Chinese characters to their Simplified forms, one character at
// a time, by a table made at build time from Unihan's kSimplifiedVariant.
#pragma once

#include <cstdint>
#include <span>

namespace bookcull::books {

struct simplified_pair {
  char32_t traditional;
  char32_t simplified;
};

// The Simplified form of `c` (體 → 体), or `c` itself when it has none or is
// in use as a Simplified character as well (著, 乾).
char32_t simplified_of(char32_t c);

// The whole table, sorted by the Traditional character.
std::span<const simplified_pair> simplified_table();

}  // namespace bookcull::books
