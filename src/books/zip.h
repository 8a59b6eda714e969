// A zip's central directory and one entry's bytes, read in a few bounded
// reads: the end of the file (which holds the directory of a small zip),
// the directory when it lies before that, and each entry with its local
// header. Zip64, encrypted entries and methods other than stored and
// deflate are refused; so are offsets and sizes that point outside the file
// or into the directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/book_facts.h"

namespace bookcull::books {

// The most an entry may hold, packed or inflated.
inline constexpr std::size_t kZipEntryLimit = 1 << 20;

struct zip_entry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t local_header_offset = 0;
  std::uint16_t extra_length = 0;  // of the directory's record, a guess for the local header's
};

struct zip_directory {
  std::vector<zip_entry> entries;
  std::uint64_t directory_offset = 0;  // where the central directory starts: no entry's data reaches it
};

// The directory, or nullopt when the file is no zip this reader takes.
std::optional<zip_directory> read_zip_directory(byte_source& file);

// The entry named exactly `name`, or nullptr.
const zip_entry* find_zip_entry(const zip_directory& directory, std::string_view name);

// An entry's bytes, inflated and checked against its checksum; nullopt when
// it is encrypted, packed in another way, over kZipEntryLimit or damaged.
std::optional<std::string> read_zip_entry(byte_source& file, const zip_directory& directory, const zip_entry& entry);

}  // namespace bookcull::books
