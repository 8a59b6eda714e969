/*
 * Reading helpers for the metadata readers. read_span fills a buffer by calling read_at until the
 * span is full or the source runs out. The endian readers build a number byte by byte, and only
 * when every byte lies inside the buffer. memory_source answers reads from a string_view, so the
 * viewed bytes must outlive it.
 */
#include "books/byte_reading.h"

#include <algorithm>
#include <cstring>

namespace bookcull::books {

std::optional<std::string> read_span(byte_source& file, std::uint64_t offset, std::size_t length) {
  const std::uint64_t size = file.size();
  if (offset > size) return std::nullopt;
  // Clipped to the file: with size 100, offset 90 and length 64, wanted is 10.
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
  std::string bytes(wanted, '\0');
  std::size_t filled = 0;
  while (filled < wanted) {
    const auto got = file.read_at(offset + filled, std::as_writable_bytes(std::span(bytes).subspan(filled)));
    // A source that claims more than it was asked for counts as a failed read, so filled never
    // passes wanted.
    if (!got || *got > wanted - filled) return std::nullopt;
    if (*got == 0) break;  // the file is shorter than it said
    filled += *got;
  }
  // Shrinks the buffer to what was really read when the source ended early.
  bytes.resize(filled);
  return bytes;
}

namespace {

template <typename number>
std::optional<number> take(std::string_view bytes, std::size_t at, bool big_endian) {
  // Checked as a remaining size rather than as at + sizeof, so a huge `at` cannot overflow.
  if (at > bytes.size() || bytes.size() - at < sizeof(number)) return std::nullopt;
  number value = 0;
  for (std::size_t i = 0; i < sizeof(number); ++i) {
    // For bytes 12 34, be16 gives 0x1234 and le16 gives 0x3412.
    const std::size_t shift = big_endian ? (sizeof(number) - 1 - i) * 8 : i * 8;
    value = static_cast<number>(value | static_cast<number>(static_cast<unsigned char>(bytes[at + i])) << shift);
  }
  return value;
}

}  // namespace

std::optional<std::uint16_t> le16(std::string_view bytes, std::size_t at) {
  return take<std::uint16_t>(bytes, at, false);
}
std::optional<std::uint32_t> le32(std::string_view bytes, std::size_t at) {
  return take<std::uint32_t>(bytes, at, false);
}
std::optional<std::uint16_t> be16(std::string_view bytes, std::size_t at) {
  return take<std::uint16_t>(bytes, at, true);
}
std::optional<std::uint32_t> be32(std::string_view bytes, std::size_t at) {
  return take<std::uint32_t>(bytes, at, true);
}

std::optional<std::size_t> memory_source::read_at(std::uint64_t offset, std::span<std::byte> out) {
  // An offset past the end reads 0 bytes, meaning the end, so read_span sees this as a short file
  // and not as a failure.
  if (offset > bytes_.size()) return std::size_t{0};
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  if (count > 0) std::memcpy(out.data(), bytes_.data() + offset, count);
  return count;
}

}  // namespace bookcull::books
