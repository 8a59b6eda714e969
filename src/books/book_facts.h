// What bookcull knows of one book beyond its file name's stem: the fields a
// title can be split into, where each came from, and the identifiers. These
// are the plain records that the name folding, the metadata readers, the
// judgement of two books and the --similar stage pass between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bookcull::books {

// Where a field was found.
enum class fact_source : std::uint8_t { file_name, epub, mobi, azw3, pdf, fb2 };

// One source's view of a title: the text as found (for the lines a person
// reads) and the folded keys that are compared. An empty key means the source
// had nothing usable.
struct title_facts {
  fact_source source = fact_source::file_name;
  std::string title;                     // as found, trimmed
  std::string title_key;                 // folded; empty when unusable
  std::vector<std::string> authors;      // as found, one per person
  std::vector<std::string> author_keys;  // folded, same order
  std::string volume;                    // "2" for 第二卷 or Vol. 2, "下" for 下册 or (下); empty when none
  std::string extent;                    // "1-129" for 1-129章; empty when none
  std::string omnibus;                   // the omnibus mark, folded; empty when none
  std::string edition;                   // "2" for 第2版, "revised"; empty when none
  std::string year;                      // four digits; empty when none
  std::vector<std::string> folded;       // characters folding changed, for the person: "體→体", "Ｄ→D"
  std::vector<std::string> taken_out;    // the pieces moved into fields or dropped: "作者:刘慈欣", "校对版"
};

// A book's identifiers, valid ones only.
struct book_identifiers {
  std::string isbn13;  // 13 digits, check digit right; from ISBN-10 or ISBN-13
  std::string asin;    // 10 letters and digits
  fact_source source = fact_source::file_name;
};

// What the metadata readers return for one file.
struct book_metadata {
  fact_source source = fact_source::epub;
  std::string title;                          // raw, decoded to UTF-8; empty when absent or not sane
  std::vector<std::string> authors;           // raw, decoded, split one per person
  std::vector<std::string> identifier_texts;  // raw identifier values (ISBN, ASIN candidates)
};

// Everything the judgement of two books looks at.
struct book_facts {
  title_facts from_name;
  std::optional<title_facts> from_metadata;  // present when the metadata was read and sane
  book_identifiers identifiers;
  bool metadata_unreadable = false;  // the reader found the file damaged or unsafe
};

// Random-access reads of one file, bounded by the caller: the metadata readers
// see files only through this, so that tests and fuzzers hand them bytes in
// memory and the program hands them a file opened through a checked folder.
class byte_source {
 public:
  virtual ~byte_source() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to out.size() bytes at offset; returns how many were read (0 at
  // the end), or nullopt on a failed read.
  virtual std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> out) = 0;
};

}  // namespace bookcull::books
