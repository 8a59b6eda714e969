// Reading an XML document from a book with expat, safely: a document that
// declares an entity is refused (so nothing expands, and no billion laughs),
// nothing outside the document is loaded, nesting deeper than a limit stops
// the parse, and GBK (with GB2312) and Windows' 1251 and 1252 code pages are
// decoded besides expat's own UTF-8, UTF-16, Latin-1 and ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bookcull::books {

inline constexpr std::size_t kXmlDepthLimit = 64;

// What a reader of one kind of document does with it. Names are given
// without their namespace prefix ("title" for dc:title).
class xml_reader {
 public:
  virtual ~xml_reader() = default;
  // attributes: name, value, name, value, ..., nullptr (names without prefix too).
  virtual void start(std::string_view name, const char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view text) = 0;
  // Whether the reader has all it wants: the parse stops there.
  virtual bool done() const = 0;
};

enum class xml_outcome : std::uint8_t {
  complete,   // the whole document parsed, or the reader was done
  malformed,  // not well-formed, or cut off before the reader was done
  unsafe,     // an entity declared, or nested too deep
};

// `whole`: whether `document` is the whole file; when it is only the first
// part, running out of it before the reader is done is `malformed`.
xml_outcome parse_xml(std::string_view document, xml_reader& reader, bool whole = true);

// `name` without its prefix: "title" for "dc:title".
std::string_view local_name(std::string_view name);

// The value of the attribute `name` (compared without prefix), or empty.
std::string_view attribute(const char** attributes, std::string_view name);

}  // namespace bookcull::books
