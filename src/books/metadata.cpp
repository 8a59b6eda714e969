/*
 * Picks a reader by the file's extension. kepub is read as EPUB, and mobi, azw and prc share the
 * MOBI reader with source mobi. Any other extension is absent without a byte being read.
 */
#include "books/metadata.h"

#include "books/epub.h"
#include "books/fb2.h"
#include "books/mobi.h"
#include "books/pdf.h"

namespace bookcull::books {

metadata_result read_metadata(byte_source& file, std::string_view extension) {
  if (extension == "epub" || extension == "kepub") return read_epub_metadata(file);
  if (extension == "mobi" || extension == "azw" || extension == "prc")
    return read_mobi_metadata(file, fact_source::mobi);
  if (extension == "azw3") return read_mobi_metadata(file, fact_source::azw3);
  if (extension == "fb2") return read_fb2_metadata(file);
  if (extension == "pdf") return read_pdf_metadata(file);
  return {.status = metadata_status::absent};
}

}  // namespace bookcull::books
