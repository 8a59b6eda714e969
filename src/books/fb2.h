// A FictionBook 2 book's own metadata, from the description at its start:
// title-info's book-title and authors, and publish-info's ISBN.
#pragma once

#include <string_view>

#include "books/metadata.h"

namespace bookcull::books {

// Only this much of the file's start is read: the description comes first.
inline constexpr std::size_t kFb2ReadLimit = 256 << 10;

metadata_result read_fb2_metadata(byte_source& file);

// The same over the first bytes of a file; `whole` when they are all of it.
metadata_result read_fb2_description(std::string_view document, bool whole);

}  // namespace bookcull::books
