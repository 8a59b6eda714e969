// Turning the text encodings books are written in into UTF-8: UTF-16 (with
// or without a byte order mark), and the single-byte tables of Windows'
// Western (1252) and Cyrillic (1251) code pages and of PDF's own
// PDFDocEncoding.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace bookcull::books {

// The code points of bytes 0x80-0xFF of a single-byte encoding; U+FFFD where
// the encoding leaves a byte undefined.
using single_byte_table = std::array<char16_t, 128>;
const single_byte_table& windows_1251();
const single_byte_table& windows_1252();

void append_utf8(std::string& out, char32_t code);

// Bytes below 0x80 as they are, the others through `high`.
std::string decode_single_byte(std::string_view bytes, const single_byte_table& high);

// UTF-16 in the byte order given; an unpaired surrogate or an odd last byte
// becomes U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian);

// A PDF text string: UTF-16BE after FE FF, UTF-8 after EF BB BF, else
// PDFDocEncoding.
std::string decode_pdf_text(std::string_view bytes);

// `text` with its leading and trailing ASCII blanks and line breaks taken off.
std::string_view trim_blanks(std::string_view text);

}  // namespace bookcull::books
