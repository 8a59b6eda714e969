// An EPUB's own metadata: META-INF/container.xml names the package
// document, whose metadata holds dc:title, dc:creator and dc:identifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "books/metadata.h"

namespace bookcull::books {

metadata_result read_epub_metadata(byte_source& file);

// The parts, apart, for the tests and the fuzzers: the package document's
// path named by a container document (nullopt when it names none or is not
// sound), and what a package document says.
std::optional<std::string> package_path_of_container(std::string_view container);
metadata_result read_package_document(std::string_view document);

}  // namespace bookcull::books
