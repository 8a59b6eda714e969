#include "util/exclude.h"

#include <cstddef>

#include "platform/portable/name_order.h"
#include "util/text.h"

namespace bookcull {
namespace {

// One character of `text` at `at`: its code point, or for a byte that
// starts no UTF-8 sequence a value past every code point.
constexpr char32_t kRawByte = 0x110000;

char32_t next_char(std::string_view text, std::size_t& at) {
  const utf8_sequence sequence = decode_utf8(text, at);
  if (sequence.length == 0) return kRawByte + static_cast<unsigned char>(text[at++]);
  at += sequence.length;
  return sequence.code;
}

std::u32string characters(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) out += next_char(text, at);
  return out;
}

// The upper case of `c` as Windows takes it when it compares names.
char32_t upper(char32_t c) { return c < 0x10000 ? upper_case_unit(static_cast<char16_t>(c)) : c; }

// Whether `c` is one of the set of the bracket expression that starts at
// `pattern[open]`; `end` is set past its ']'. False, with `end` at
// `open`, when there is no ']' to close it.
bool in_set(const std::u32string& pattern, std::size_t open, char32_t c, bool ignore_case, std::size_t& end) {
  std::size_t at = open + 1;
  const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
  if (negated) ++at;
  bool found = false;
  for (bool first = true; at < pattern.size() && (first || pattern[at] != ']'); first = false) {
    char32_t low = pattern[at], high = low;
    if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
      high = pattern[at + 2];
      at += 3;
    } else {
      at += 1;
    }
    found = found || (low <= c && c <= high) || (ignore_case && upper(low) <= upper(c) && upper(c) <= upper(high));
  }
  if (at >= pattern.size()) {
    end = open;
    return false;
  }
  end = at + 1;
  return found != negated;
}

}  // namespace

bool name_matches(std::string_view pattern_text, std::string_view name_text, bool ignore_case) {
  const std::u32string pattern = characters(pattern_text);
  const std::u32string name = characters(name_text);
  // Left to right; on a mismatch, the last '*' takes one character more.
  std::size_t p = 0, n = 0;
  std::size_t star = std::u32string::npos, star_name = 0;
  while (n < name.size()) {
    bool step = false;
    std::size_t next = p + 1;
    if (p < pattern.size()) {
      const char32_t want = pattern[p];
      if (want == '*') {
        star = p++;
        star_name = n;
        continue;
      }
      if (want == '\\') {
        // The next character stands for itself ("\*"); a '\' at the end too.
        const std::size_t escaped = p + 1 < pattern.size() ? p + 1 : p;
        step = pattern[escaped] == name[n] || (ignore_case && upper(pattern[escaped]) == upper(name[n]));
        next = escaped + 1;
      } else if (want == '?') {
        step = true;
      } else if (want == '[') {
        std::size_t end = p;
        step = in_set(pattern, p, name[n], ignore_case, end);
        if (end == p) {
          step = name[n] == '[';  // no closing ']': a '[' of its own
        } else {
          next = end;
        }
      } else {
        step = want == name[n] || (ignore_case && upper(want) == upper(name[n]));
      }
    }
    if (step) {
      p = next;
      ++n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool name_filter::matches(std::string_view name) const {
  for (const std::string& pattern : patterns) {
    if (name_matches(pattern, name, ignore_case)) return true;
  }
  return false;
}

}  // namespace bookcull
