/*
 * Converts text bytes into UTF-8. Single-byte encodings go through 128-entry tables that cover
 * bytes 0x80-0xFF, and UTF-16 is read in either byte order with surrogate pairs joined. PDF text
 * strings pick UTF-16BE, UTF-8 or PDFDocEncoding by their leading bytes. Every code point goes out
 * through append_utf8, so out-of-range values become U+FFFD in one place. The tables are built at
 * compile time, and latin_above_a0 fills the upper three quarters so each table spells out only
 * where it differs from Latin-1.
 */
#include "books/text_decoding.h"

#include "util/text.h"

namespace bookcull::books {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// 0x80-0xFF of a table whose upper half is Latin-1 from 0xA0 on.
constexpr single_byte_table latin_above_a0(const std::array<char16_t, 32>& low) {
  // Index i stands for byte 0x80 + i, so indices 32-127 (bytes 0xA0-0xFF) map to themselves: byte
  // 0xE9 is index 0x69 and gives U+00E9.
  single_byte_table table{};
  for (std::size_t i = 0; i < 32; ++i) table[i] = low[i];
  for (std::size_t i = 32; i < 128; ++i) table[i] = static_cast<char16_t>(0x80 + i);
  return table;
}

constexpr single_byte_table kWindows1252 = latin_above_a0({
    0x20AC,       kReplacement, 0x201A, 0x0192, 0x201E, 0x2026,       0x2020, 0x2021,  //
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kReplacement, 0x017D, kReplacement,
    kReplacement, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022,       0x2013, 0x2014,  //
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178,
});

constexpr single_byte_table make_windows_1251() {
  // Windows-1251 departs from Latin-1 over all of 0x80-0xBF, so these 64 entries are written out
  // and only the run of Cyrillic letters is generated.
  constexpr std::array<char16_t, 64> low = {
      0x0402,       0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
      0x20AC,       0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
      0x0452,       0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
      kReplacement, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
      0x00A0,       0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
      0x0401,       0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
      0x00B0,       0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
      0x0451,       0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
  };
  single_byte_table table{};
  for (std::size_t i = 0; i < 64; ++i) table[i] = low[i];
  // 0xC0-0xFF: А-я in order.
  for (std::size_t i = 64; i < 128; ++i) table[i] = static_cast<char16_t>(0x0410 + (i - 64));
  return table;
}
constexpr single_byte_table kWindows1251 = make_windows_1251();

// PDFDocEncoding: Latin-1 but for 0x80-0xA0 and 0xAD (and 0x18-0x1F, below).
constexpr single_byte_table make_pdf_doc() {
  constexpr std::array<char16_t, 32> low = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  //
      0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  //
      0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  //
      0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, kReplacement,
  };
  single_byte_table table = latin_above_a0(low);
  // Index 0x20 is byte 0xA0, which this encoding maps to the euro sign; index 0x2D is byte 0xAD,
  // which it leaves undefined.
  table[0x20] = 0x20AC;
  table[0x2D] = kReplacement;
  return table;
}
constexpr single_byte_table kPdfDoc = make_pdf_doc();
// Bytes 0x18-0x1F lie below the table's range; decode_pdf_text maps them here by byte - 0x18.
constexpr std::array<char16_t, 8> kPdfDocAccents = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};

}  // namespace

const single_byte_table& windows_1251() { return kWindows1251; }
const single_byte_table& windows_1252() { return kWindows1252; }

void append_utf8(std::string& out, char32_t code) {
  // Code points above U+10FFFF and lone surrogates have no UTF-8 form, so they are replaced before
  // encoding.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
  append_code_point(out, code);
}

std::string decode_single_byte(std::string_view bytes, const single_byte_table& high) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{high[byte - 0x80]});
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit_at = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    // In little-endian order, bytes 0x34 0x12 give unit 0x1234.
    return big_endian ? char32_t{first} << 8 | second : char32_t{second} << 8 | first;
  };
  std::size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    const char32_t unit = unit_at(at);
    // A high surrogate pairs only when a whole next unit exists. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t next = unit_at(at + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        // Together with the loop's own step, this skips the low surrogate that was consumed.
        at += 2;
        continue;
      }
    }
    append_utf8(out, unit);  // an unpaired surrogate becomes U+FFFD there
  }
  // The position stays short of the end only when the byte count is odd; the lone last byte yields
  // one U+FFFD.
  if (at < bytes.size()) append_utf8(out, kReplacement);
  return out;
}

std::string decode_pdf_text(std::string_view bytes) {
  // The byte order mark is dropped before decoding, and after EF BB BF the rest is copied as it
  // stands.
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // These bytes are tested first because, being below 0x80, they would otherwise pass through as
    // ASCII control codes.
    if (byte >= 0x18 && byte <= 0x1F) {
      append_utf8(out, kPdfDocAccents[byte - 0x18]);
    } else {
      append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kPdfDoc[byte - 0x80]});
    }
  }
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  // An empty or all-blank text gives an empty view; otherwise the result is a view into `text`,
  // and last is at least first.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace bookcull::books
