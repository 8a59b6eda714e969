// The small tools every metadata reader shares: one bounded read of a byte
// source into a buffer, and whole numbers taken from a buffer only where
// they lie inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "books/book_facts.h"

namespace bookcull::books {

// Up to `length` bytes at `offset`, clipped to the file's end: one read_at
// call when the source gives all it is asked for. nullopt when a read fails
// or the offset lies beyond the end.
std::optional<std::string> read_span(byte_source& file, std::uint64_t offset, std::size_t length);

// Little- and big-endian numbers of `bytes` at `at`; nullopt when they do
// not lie wholly inside.
std::optional<std::uint16_t> le16(std::string_view bytes, std::size_t at);
std::optional<std::uint32_t> le32(std::string_view bytes, std::size_t at);
std::optional<std::uint16_t> be16(std::string_view bytes, std::size_t at);
std::optional<std::uint32_t> be32(std::string_view bytes, std::size_t at);

// A byte source over bytes in memory, for the readers that work on a part
// already read (an entry of a zip) and for tests and fuzzers.
class memory_source final : public byte_source {
 public:
  explicit memory_source(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> out) override;

 private:
  std::string_view bytes_;
};

}  // namespace bookcull::books
