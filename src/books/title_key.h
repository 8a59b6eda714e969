// A book's title as a key: a file name's stem or a book's own metadata split
// into title, authors, volume, extent, omnibus mark, edition and year, then
// folded (NFKC, case, width, Traditional to Simplified, punctuation and noise
// words out) so that two spellings of one title compare equal.
#pragma once

#include <string>
#include <string_view>

#include "books/book_facts.h"

namespace bookcull::books {

// The fields of a file name's stem (the name without its extension).
title_facts fold_file_name(std::string_view stem);

// The same rules over what a book says of itself; a title or author that is
// not sane (`Microsoft Word - …`, `Untitled`, a file name, `未知`, …) is left
// out, and the result's title_key is empty when no sane title remains.
title_facts fold_metadata(const book_metadata& metadata);

// The valid ISBN (as ISBN-13) and ASIN among the metadata's identifier texts.
book_identifiers identifiers_of(const book_metadata& metadata);

// `text` in NFC.
std::u32string nfc(std::u32string_view text);

// `text` in NFKC with case folding (utf8proc's NFKC_Casefold without
// dropping the ignorable characters).
std::u32string nfkc_casefold(std::u32string_view text);

}  // namespace bookcull::books
