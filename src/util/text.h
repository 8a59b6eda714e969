// Small helpers for UTF-8 text that may hold bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bookcull {

// The code point of the well-formed UTF-8 sequence starting at byte `at` of
// `text`, and its length in bytes; length 0 when none starts there. Encoded
// surrogates count as well-formed, since that is how unpaired ones in
// Windows names travel.
struct utf8_sequence {
  char32_t code = 0;
  std::size_t length = 0;
};
utf8_sequence decode_utf8(std::string_view text, std::size_t at);

// Appends `code` (at most U+10FFFF) to `out` in UTF-8's bytes. A surrogate is
// encoded as it is, as Windows names can hold one alone; a caller that wants
// only well-formed UTF-8 replaces it first.
void append_code_point(std::string& out, char32_t code);

// Number of characters (code points) in `text`. A byte that does not start
// a well-formed sequence counts as one character of its own.
std::size_t count_chars(std::string_view text);

// `text` made safe to print on one line, so that nothing in a name can drive
// the terminal or reorder what it shows: a control byte (0x00-0x1F, 0x7F)
// and a byte that starts no well-formed UTF-8 sequence become "\x" and two
// lower-case hex digits; a C1 control (U+0080-U+009F), a bidirectional
// embedding, override or isolate (U+202A-U+202E, U+2066-U+2069) and an
// encoded surrogate (U+D800-U+DFFF, which is no UTF-8) become "\u" and four
// lower-case hex digits; a blank that ends a name of the path ("x.pdf ",
// "lib /x.pdf"), which a line would not show, becomes "\x20". All else is
// unchanged.
std::string printable(std::string_view text);

// `c` in lower case when it is an ASCII capital; any other byte as it is.
char ascii_lower(char c);

// Whether `a` and `b` are the same bytes once ASCII capitals are taken as
// lower case ("EPUB" and "epub"; "É" and "é" differ).
bool same_ignoring_ascii_case(std::string_view a, std::string_view b);

// A name's first eight bytes as a big-endian number, padded with zeros: two
// names whose numbers differ are in the order of their numbers, which is
// the order of their bytes. A sort compares these before the names.
std::uint64_t name_head(std::string_view name);

}  // namespace bookcull
