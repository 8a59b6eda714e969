// A PDF's own metadata: the Info dictionary's Title and Author, found from
// the end of the file through its cross-reference (a table or a stream) and
// read plainly or out of an object stream. No full parse: the end, the
// cross-reference and the Info object, each a bounded read, in the common
// case. An encrypted file's strings cannot be read: it is unreadable.
#pragma once

#include <string_view>

#include "books/metadata.h"

namespace bookcull::books {

metadata_result read_pdf_metadata(byte_source& file);

// The text of a PDF string object as written (the bytes between its
// delimiters are in `literal`, parentheses, or `hex`, angle brackets)
// decoded to UTF-8; for the tests.
std::string pdf_string_text(std::string_view written);

}  // namespace bookcull::books
