#include "books/zip.h"

#include <zlib.h>

#include <algorithm>

#include "books/byte_reading.h"
#include "books/inflate.h"

namespace bookcull::books {

namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xFFFF;
// The end of the file read first: the end record of an archive with no
// comment or a short one, and a book's directory too, as a rule. Only where
// no end record is found in it is the longest end a comment allows read.
constexpr std::size_t kShortTail = std::size_t{16} << 10;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// A book's directory is a few kilobytes; this many entries or bytes is no book.
constexpr std::size_t kDirectoryLimit = 4 << 20;
constexpr std::size_t kEntriesLimit = 20000;
// Read after the local header's fixed part beyond what the directory says
// its name and extra field take, for a local extra field that is longer.
constexpr std::size_t kLocalSlack = 256;

constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::string_view kCentralSignature = "PK\x01\x02";
constexpr std::string_view kLocalSignature = "PK\x03\x04";

constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kStrongEncryption = 0x0040;

struct end_record {
  std::uint64_t position = 0;  // in the file
  std::uint16_t entry_count = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

// The last end-of-directory record in `tail` whose comment ends where the
// file ends (or, for a sloppy writer, within it).
std::optional<end_record> find_end_record(std::string_view tail, std::uint64_t tail_offset) {
  if (tail.size() < kEndRecordSize) return std::nullopt;
  for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    if (tail.substr(at, 4) != kEndSignature) continue;
    const auto comment_length = le16(tail, at + 20);
    if (!comment_length || at + kEndRecordSize + *comment_length > tail.size()) continue;
    const auto disk = le16(tail, at + 4);
    const auto directory_disk = le16(tail, at + 6);
    const auto count_here = le16(tail, at + 8);
    const auto count = le16(tail, at + 10);
    const auto size = le32(tail, at + 12);
    const auto offset = le32(tail, at + 16);
    if (*disk != 0 || *directory_disk != 0 || *count_here != *count) return std::nullopt;  // split archives
    // 0xFFFF and 0xFFFFFFFF ask for the Zip64 record: no book needs it.
    if (*count == 0xFFFF || *size == 0xFFFFFFFF || *offset == 0xFFFFFFFF) return std::nullopt;
    return end_record{tail_offset + at, *count, *size, *offset};
  }
  return std::nullopt;
}

std::optional<std::vector<zip_entry>> parse_directory(std::string_view bytes, std::size_t count) {
  std::vector<zip_entry> entries;
  entries.reserve(count);
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes.substr(at, 4) != kCentralSignature || bytes.size() - at < kCentralRecordSize) return std::nullopt;
    zip_entry entry;
    entry.flags = *le16(bytes, at + 8);
    entry.method = *le16(bytes, at + 10);
    entry.crc = *le32(bytes, at + 16);
    entry.packed_size = *le32(bytes, at + 20);
    entry.size = *le32(bytes, at + 24);
    const std::size_t name_length = *le16(bytes, at + 28);
    entry.extra_length = *le16(bytes, at + 30);
    const std::size_t comment_length = *le16(bytes, at + 32);
    entry.local_header_offset = *le32(bytes, at + 42);
    const std::size_t record_size = kCentralRecordSize + name_length + entry.extra_length + comment_length;
    if (bytes.size() - at < record_size) return std::nullopt;
    entry.name.assign(bytes.substr(at + kCentralRecordSize, name_length));
    entries.push_back(std::move(entry));
    at += record_size;
  }
  return entries;
}

}  // namespace

std::optional<zip_directory> read_zip_directory(byte_source& file) {
  const std::uint64_t size = file.size();
  if (size < kEndRecordSize) return std::nullopt;
  // The record nearest the end is the one found, from either tail: both end
  // where the file ends.
  std::uint64_t tail_offset = size - std::min<std::uint64_t>(size, kShortTail);
  auto tail = read_span(file, tail_offset, kShortTail);
  if (!tail) return std::nullopt;
  auto end = find_end_record(*tail, tail_offset);
  if (!end && tail_offset > 0) {
    tail_offset = size - std::min<std::uint64_t>(size, kLongestComment + kEndRecordSize);
    tail = read_span(file, tail_offset, kLongestComment + kEndRecordSize);
    if (!tail) return std::nullopt;
    end = find_end_record(*tail, tail_offset);
  }
  if (!end) return std::nullopt;
  // The directory lies wholly before its end record.
  if (end->directory_size > kDirectoryLimit || end->entry_count > kEntriesLimit ||
      std::uint64_t{end->directory_offset} + end->directory_size > end->position) {
    return std::nullopt;
  }
  std::string directory_bytes;
  if (end->directory_offset >= tail_offset) {
    directory_bytes = tail->substr(end->directory_offset - tail_offset, end->directory_size);
  } else {
    auto read = read_span(file, end->directory_offset, end->directory_size);
    if (!read || read->size() != end->directory_size) return std::nullopt;
    directory_bytes = std::move(*read);
  }
  auto entries = parse_directory(directory_bytes, end->entry_count);
  if (!entries) return std::nullopt;
  return zip_directory{std::move(*entries), end->directory_offset};
}

const zip_entry* find_zip_entry(const zip_directory& directory, std::string_view name) {
  const auto found = std::find_if(directory.entries.begin(), directory.entries.end(),
                                  [&](const zip_entry& entry) { return entry.name == name; });
  return found == directory.entries.end() ? nullptr : &*found;
}

std::optional<std::string> read_zip_entry(byte_source& file, const zip_directory& directory, const zip_entry& entry) {
  if ((entry.flags & (kEncrypted | kStrongEncryption)) != 0) return std::nullopt;
  if (entry.method != 0 && entry.method != 8) return std::nullopt;
  if (entry.packed_size > kZipEntryLimit || entry.size > kZipEntryLimit) return std::nullopt;
  if (entry.method == 0 && entry.packed_size != entry.size) return std::nullopt;
  // The entry's data must end before the directory starts.
  const std::uint64_t header = entry.local_header_offset;
  if (header + kLocalHeaderSize > directory.directory_offset) return std::nullopt;
  const std::size_t guess = kLocalHeaderSize + entry.name.size() + entry.extra_length + kLocalSlack;
  auto bytes = read_span(file, header, guess + entry.packed_size);
  if (!bytes || std::string_view(*bytes).substr(0, 4) != kLocalSignature) return std::nullopt;
  const auto name_length = le16(*bytes, 26);
  const auto extra_length = le16(*bytes, 28);
  if (!name_length || !extra_length) return std::nullopt;
  const std::uint64_t data_start = kLocalHeaderSize + std::uint64_t{*name_length} + *extra_length;
  if (header + data_start + entry.packed_size > directory.directory_offset) return std::nullopt;
  std::string_view packed;
  std::string more;
  if (data_start + entry.packed_size <= bytes->size()) {
    packed = std::string_view(*bytes).substr(static_cast<std::size_t>(data_start), entry.packed_size);
  } else {
    // A local extra field longer than the directory said: one more read.
    auto again = read_span(file, header + data_start, entry.packed_size);
    if (!again || again->size() != entry.packed_size) return std::nullopt;
    more = std::move(*again);
    packed = more;
  }
  std::string content;
  if (entry.method == 0) {
    content.assign(packed);
  } else {
    auto inflated = inflate_bounded(packed, kZipEntryLimit, deflate_wrapping::raw);
    if (!inflated || inflated->size() != entry.size) return std::nullopt;
    content = std::move(*inflated);
  }
  const auto checksum = crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
  if (checksum != entry.crc) return std::nullopt;
  return content;
}

}  // namespace bookcull::books
