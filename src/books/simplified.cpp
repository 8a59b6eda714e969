#include "books/simplified.h"

#include <algorithm>
#include <bitset>

namespace bookcull::books {

namespace {

constexpr simplified_pair table[] = {
#include "simplified_table.inc"
};

}  // namespace

char32_t simplified_of(char32_t c) {
  // Most characters are no Traditional form: a bit each for the common
  // ideographs says which may be, before the table is searched.
  static constexpr char32_t kFirst = 0x3400, kEnd = 0xA000;
  static const std::bitset<kEnd - kFirst> may_be = [] {
    std::bitset<kEnd - kFirst> bits;
    for (const simplified_pair& pair : table) {
      if (pair.traditional >= kFirst && pair.traditional < kEnd) bits.set(pair.traditional - kFirst);
    }
    return bits;
  }();
  if (c < std::begin(table)->traditional) return c;
  if (c >= kFirst && c < kEnd && !may_be.test(c - kFirst)) return c;
  const auto* found =
      std::lower_bound(std::begin(table), std::end(table), c,
                       [](const simplified_pair& pair, char32_t key) { return pair.traditional < key; });
  return found != std::end(table) && found->traditional == c ? found->simplified : c;
}

std::span<const simplified_pair> simplified_table() { return table; }

}  // namespace bookcull::books
