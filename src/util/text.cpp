/*
 * Encodes and decodes UTF-8 one code point at a time, counts characters, escapes text for one-line
 * output, and provides ASCII case folding and an eight-byte sort key. decode_utf8 underlies
 * count_chars and printable: both advance by the decoded length and treat a length of 0 as one
 * stray byte.
 */
#include "util/text.h"

#include <algorithm>

namespace bookcull {

// The byte count is chosen by range. For example, U+00E9 is below 0x800, so it becomes two bytes:
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void append_code_point(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Anything from 0x10000 up takes four bytes; nothing here checks the U+10FFFF bound, so the
    // caller must keep to it.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

utf8_sequence decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  // Lead bytes 0x80 to 0xC1 and 0xF5 up fall through to the final else and start no sequence. This
  // rules out stray continuation bytes, overlong two-byte forms and values above U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    // After 0xE0 the second byte must be at least 0xA0, or the value would have fit in two bytes.
    // 0xED is not narrowed, which is why encoded surrogates decode.
    if (lead == 0xE0) low = 0xA0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    // 0xF0 needs a second byte of at least 0x90 to exclude overlong forms; 0xF4 allows at most
    // 0x8F so the value stays at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  // A sequence cut off by the end of `text` is not well-formed, and this check also keeps byte(k)
  // inside the view.
  if (at + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(k);
    // Only the second byte gets the narrowed range; every later byte just needs the 10xxxxxx
    // pattern.
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// For example, "é" followed by a lone 0xFF counts as 2: the first step covers two bytes, the
// second covers one.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  // A byte that starts no well-formed sequence is a character of its own.
  for (std::size_t i = 0; i < text.size(); i += std::max<std::size_t>(decode_utf8(text, i).length, 1)) {
    ++count;
  }
  return count;
}

namespace {

bool escaped_code_point(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
         (code >= 0xD800 && code <= 0xDFFF);
}

// Whether the blank at `at` is one of those that end a name of the path
// `text`: only blanks follow it up to a '/' or the end.
bool ends_a_name(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at == text.size() || text[at] == '/';
}

}  // namespace

std::string printable(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The blanks that end a name, which a line would not show.
    if (byte == ' ' && ends_a_name(text, i)) {
      out += "\\x20";
      ++i;
      continue;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i++];
      continue;
    }
    // A byte below 0x80 that reaches this point is a control byte, so it goes straight to the "\x"
    // branch without decoding.
    const utf8_sequence sequence = byte < 0x80 ? utf8_sequence{} : decode_utf8(text, i);
    if (sequence.length == 0) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
      ++i;
    } else if (escaped_code_point(sequence.code)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(sequence.code >> shift) & 0xF];
      i += sequence.length;
    } else {
      out.append(text, i, sequence.length);
      i += sequence.length;
    }
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The four-iterator std::equal returns false when the lengths differ, so a prefix never matches.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// "ab" gives 0x6162000000000000. Names that share their first eight bytes get equal heads and need
// the full comparison to break the tie.
std::uint64_t name_head(std::string_view name) {
  std::uint64_t head = 0;
  for (std::size_t k = 0; k < 8; ++k) head = head << 8 | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
  return head;
}

}  // namespace bookcull
