#include "fuzz_parsers.h"

#include <array>

#include "books/byte_reading.h"
#include "books/epub.h"
#include "books/metadata.h"
#include "books/zip.h"

namespace bookcull::fuzz {

namespace {

// The zip reader over the input, every entry's bytes (a few), then the
// EPUB reader over it.
void feed_zip_directory(std::string_view input) {
  books::memory_source file(input);
  if (const auto directory = books::read_zip_directory(file)) {
    std::size_t entries_read = 0;
    for (const auto& entry : directory->entries) {
      if (++entries_read > 8) break;
      (void)books::read_zip_entry(file, *directory, entry);
    }
  }
  (void)books::read_metadata(file, "epub");
}

// The input both as a container document and as a package document.
void feed_package_document(std::string_view input) {
  (void)books::package_path_of_container(input);
  (void)books::read_package_document(input);
}

void feed_mobi(std::string_view input) {
  books::memory_source file(input);
  (void)books::read_metadata(file, "azw3");
}

void feed_pdf(std::string_view input) {
  books::memory_source file(input);
  (void)books::read_metadata(file, "pdf");
}

void feed_fb2(std::string_view input) {
  books::memory_source file(input);
  (void)books::read_metadata(file, "fb2");
}

constexpr std::array<fuzz_parser, 5> kParsers = {{
    {"zip_directory", feed_zip_directory},
    {"package_document", feed_package_document},
    {"mobi", feed_mobi},
    {"pdf", feed_pdf},
    {"fb2", feed_fb2},
}};

}  // namespace

std::span<const fuzz_parser> fuzz_parsers() { return kParsers; }

}  // namespace bookcull::fuzz
