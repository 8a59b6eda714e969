// A MOBI or AZW3 book's own metadata: the Palm database's first record holds
// the MOBI header, its EXTH records (503 the title, 100 each author, 104 the
// ISBN, 113 the ASIN or a UUID) and the book's full name, in the text
// encoding the MOBI header names (UTF-8 or Windows 1252).
#pragma once

#include "books/metadata.h"

namespace bookcull::books {

metadata_result read_mobi_metadata(byte_source& file, fact_source source);

}  // namespace bookcull::books
