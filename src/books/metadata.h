// Reading what a book says of itself (title, authors, identifiers) from its
// own bytes: EPUB, MOBI/AZW3, FB2 and PDF. Every book is untrusted input: the
// readers read a bounded number of bytes, inflate a bounded amount, expand no
// entities and stop at a depth limit; they take what is sound and stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "books/book_facts.h"

namespace bookcull::books {

enum class metadata_status : std::uint8_t {
  read,        // metadata found (fields may still be empty)
  absent,      // a sound file with nothing to say, or a format with no reader
  unreadable,  // damaged, encrypted, over a limit or unsafe: match by file name
};

struct metadata_result {
  metadata_status status = metadata_status::absent;
  book_metadata metadata;
};

// extension: the file's extension, lower case, without the dot ("epub").
metadata_result read_metadata(byte_source& file, std::string_view extension);

}  // namespace bookcull::books
