/*
 * Reads a Palm database's first record to find a MOBI book's title, authors and identifiers. The
 * first read covers the start of the file; record 0 is taken from it, or from one more read when
 * it lies beyond. The MOBI header follows the 16-byte PalmDoc header in that record and gives the
 * text encoding, the full name and whether an EXTH block follows. read_exth then adds the EXTH
 * fields, and its title wins over the full name.
 */
#include "books/mobi.h"

#include <algorithm>
#include <string>

#include "books/byte_reading.h"
#include "books/text_decoding.h"

namespace bookcull::books {

namespace {

// The first read takes this much of the file's start: the Palm header, the
// record list and, in most books, the whole first record (else one read
// more).
constexpr std::size_t kFirstRead = 16 << 10;
// Record 0 beyond this size is cut to it; any field past the cut fails its bounds check.
constexpr std::size_t kRecordZeroLimit = 64 << 10;
// Offsets in the Palm header: type and creator at 60, record count at 76, and the record list from
// 78, eight bytes to an entry, with the record's offset first.
constexpr std::size_t kPalmHeaderSize = 78;
constexpr std::size_t kPalmDocHeaderSize = 16;
constexpr std::size_t kFieldLimit = 4096;
constexpr std::size_t kFieldsLimit = 64;

// The MOBI header's code for UTF-8; any other code is decoded as Windows 1252.
constexpr std::uint32_t kUtf8 = 65001;
// Bit of the EXTH flags (MOBI header offset 112) saying an EXTH block follows the header.
constexpr std::uint32_t kExthPresent = 0x40;

enum exth_type : std::uint32_t { author = 100, isbn = 104, asin = 113, updated_title = 503 };

std::string decode(std::string_view bytes, std::uint32_t encoding) {
  // UTF-8 bytes are kept as they are.
  return encoding == kUtf8 ? std::string(bytes) : decode_single_byte(bytes, windows_1252());
}

// The EXTH block's records into `metadata`; false when a length points
// outside the block.
bool read_exth(std::string_view exth, std::uint32_t encoding, book_metadata& metadata) {
  // The EXTH header holds its length at 4 and its record count at 8, with records from 12. The
  // block is cut to the declared length so records cannot reach past it.
  const auto header_length = be32(exth, 4);
  const auto count = be32(exth, 8);
  if (!header_length || !count || *header_length > exth.size() || *header_length < 12) return false;
  exth = exth.substr(0, *header_length);
  std::size_t at = 12;
  std::string title;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = be32(exth, at);
    const auto length = be32(exth, at + 4);
    // A record's length includes its own 8-byte type and length. One that runs past the block
    // makes the whole book unreadable. Each step adds at most the bytes left, so at never passes
    // exth.size().
    if (!type || !length || *length < 8 || *length > exth.size() - at) return false;
    const auto data = exth.substr(at + 8, *length - 8);
    at += *length;
    // Over-long or blank values are skipped; at has already moved past them.
    if (data.size() > kFieldLimit) continue;
    const std::string value(trim_blanks(decode(data, encoding)));
    if (value.empty()) continue;
    switch (*type) {
      case updated_title:
        // The first non-empty 503 record wins; it replaces the full name only if one is found.
        if (title.empty()) title = value;
        break;
      case author:
        if (metadata.authors.size() < kFieldsLimit) metadata.authors.push_back(value);
        break;
      case isbn:
      // ISBN and ASIN texts go into one list; identifiers_of later tells them apart by their form.
      case asin:
        if (metadata.identifier_texts.size() < kFieldsLimit) metadata.identifier_texts.push_back(value);
        break;
      default: break;
    }
  }
  if (!title.empty()) metadata.title = title;
  return true;
}

}  // namespace

metadata_result read_mobi_metadata(byte_source& file, fact_source source) {
  const metadata_result unreadable{.status = metadata_status::unreadable};
  const auto start = read_span(file, 0, kFirstRead);
  // The start must hold the 78-byte header plus record 0's entry in the record list.
  if (!start || start->size() < kPalmHeaderSize + 8) return unreadable;
  const std::string_view type_and_creator = std::string_view(*start).substr(60, 8);
  if (type_and_creator != "BOOKMOBI") return unreadable;
  const auto record_count = be16(*start, 76);
  // Record 0's offset is the first four bytes of the list's first entry.
  const auto record_zero = be32(*start, kPalmHeaderSize);
  if (!record_count || *record_count == 0 || !record_zero) return unreadable;
  // Record 0 ends where record 1 starts, or at the end of the file.
  std::uint64_t record_zero_end = file.size();
  if (*record_count > 1) {
    const auto record_one = be32(*start, kPalmHeaderSize + 8);
    if (!record_one) return unreadable;
    // The min keeps record 0 inside the file even when record 1's offset lies past its end.
    record_zero_end = std::min<std::uint64_t>(record_zero_end, *record_one);
  }
  // If record 1 starts at or before record 0, record 0 has no bytes.
  if (record_zero_end <= *record_zero) return unreadable;
  const auto record_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(record_zero_end - *record_zero, kRecordZeroLimit));

  std::string second_read;
  std::string_view record;
  // Record 0 is sliced from the first read when it lies wholly inside it. The sum is taken in 64
  // bits so a large offset cannot wrap.
  if (std::uint64_t{*record_zero} + record_length <= start->size()) {
    record = std::string_view(*start).substr(*record_zero, record_length);
  } else {
    auto read = read_span(file, *record_zero, record_length);
    if (!read) return unreadable;
    second_read = std::move(*read);
    record = second_read;
  }

  // Skips the 16-byte PalmDoc header. A shorter record gives an empty view, which fails the MOBI
  // check.
  const auto mobi = record.substr(std::min(record.size(), kPalmDocHeaderSize));
  if (!mobi.starts_with("MOBI")) return unreadable;
  const auto mobi_header_length = be32(mobi, 4);
  const auto encoding = be32(mobi, 12);
  // The header length must fit in the record, because the EXTH block is found that far past the
  // MOBI header's start.
  if (!mobi_header_length || !encoding || *mobi_header_length > mobi.size()) return unreadable;

  metadata_result result{.status = metadata_status::read, .metadata = {.source = source}};
  book_metadata& metadata = result.metadata;
  const auto name_offset = be32(mobi, 68);
  const auto name_length = be32(mobi, 72);
  // The full name's offset and length count from record 0's start, not from the MOBI header's, and
  // the name must lie inside the record.
  if (name_offset && name_length && *name_offset <= record.size() && *name_length <= record.size() - *name_offset &&
      *name_length <= kFieldLimit) {
    metadata.title = trim_blanks(decode(record.substr(*name_offset, *name_length), *encoding));
  }
  const auto exth_flags = be32(mobi, 112);
  // The flags are read only when the header is long enough to hold them (offset 112 plus four
  // bytes). A set flag with no valid EXTH block makes the book unreadable.
  if (exth_flags && (*exth_flags & kExthPresent) != 0 && *mobi_header_length >= 116) {
    const auto exth = mobi.substr(*mobi_header_length);
    if (!exth.starts_with("EXTH") || !read_exth(exth, *encoding, metadata)) return unreadable;
  }
  // A sound book with no title, author or identifier counts as absent.
  if (metadata.title.empty() && metadata.authors.empty() && metadata.identifier_texts.empty()) {
    result.status = metadata_status::absent;
  }
  return result;
}

}  // namespace bookcull::books
