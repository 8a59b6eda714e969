#include "books/simplified.h"

#include <algorithm>

namespace bookcull::books {

namespace {

constexpr simplified_pair table[] = {
#include "simplified_table.inc"
};

}  // namespace

char32_t simplified_of(char32_t c) {
  const auto* found =
      std::lower_bound(std::begin(table), std::end(table), c,
                       [](const simplified_pair& pair, char32_t key) { return pair.traditional < key; });
  return found != std::end(table) && found->traditional == c ? found->simplified : c;
}

std::span<const simplified_pair> simplified_table() { return table; }

}  // namespace bookcull::books
