/*
 * Finds a PDF's Info title and author by walking its cross-reference back from the end of the
 * file. read starts at the last startxref in the tail, then follows each section's Prev, and a
 * table's XRefStm, into sections_, newest first. Objects are located through those sections,
 * either at a file offset or inside an object stream. They are parsed with value_parser, a
 * tokenizer over bytes that pdf_file reads in cached chunks under a fixed budget. Encryption named
 * in any trailer makes the file unreadable.
 */
#include "books/pdf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "books/byte_reading.h"
#include "books/inflate.h"
#include "books/text_decoding.h"

namespace bookcull::books {

namespace {

// The end of the file read first: its trailer and, in most files, its
// cross-reference too.
constexpr std::size_t kTailRead = 64 << 10;
// Each further read, and the budget of all reads of one file.
constexpr std::size_t kChunkRead = 64 << 10;
// At most 12 chunks are read, totalling no more than kBytesLimit beyond the tail read.
constexpr std::size_t kReadsLimit = 12;
constexpr std::size_t kBytesLimit = 2 << 20;
// Decoded stream data is held to 1 MiB.
constexpr std::size_t kInflateLimit = 1 << 20;
// Cross-reference sections followed through Prev and XRefStm.
constexpr std::size_t kSectionsLimit = 16;
// Nesting of arrays and dictionaries in one value.
constexpr std::size_t kDepthLimit = 16;
// Items of one array, or entries of one dictionary; one more fails the whole value.
constexpr std::size_t kItemsLimit = 4096;
// Bytes kept of one string or name.
constexpr std::size_t kFieldLimit = 4096;

// ---- values ---------------------------------------------------------------

struct pdf_entry;

// One parsed PDF object. type says which fields hold it, and the others stay empty; a boolean
// keeps only its word in text.
struct pdf_value {
  enum class kind : std::uint8_t { null, boolean, number, string, name, array, dictionary, reference, keyword };
  kind type = kind::null;
  std::int64_t number = 0;  // an integer's value (a real's whole part), or a reference's object number
  std::int64_t generation = 0;
  std::string text;  // a string's bytes, a name without its slash, a keyword
  std::vector<pdf_value> items;
  // A dictionary's entries in file order, duplicates included.
  std::vector<pdf_entry> entries;

  const pdf_value* find(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
};

// One entry of a dictionary.
struct pdf_entry {
  std::string name;
  pdf_value value;
};

// A linear search in which the first entry with the key wins. A value that is not a dictionary has
// no entries, so it always gives nullptr.
const pdf_value* pdf_value::find(std::string_view key) const {
  for (const auto& entry : entries) {
    if (entry.name == key) return &entry.value;
  }
  return nullptr;
}

// Only a direct number counts: a reference such as 12 0 R gives nullopt, not the value it leads
// to.
std::optional<std::int64_t> pdf_value::integer(std::string_view key) const {
  const auto* value = find(key);
  if (value == nullptr || value->type != kind::number) return std::nullopt;
  return value->number;
}

// NUL counts as white space, as in PDF.
bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// The characters that end a name, a number or a keyword.
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over bytes it does not own, so the text must outlive it. Each call reads from at_ and
// leaves at_ after what it took; a failed read can leave at_ partway.
class value_parser {
 public:
  explicit value_parser(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

  std::size_t position() const { return at_; }

  // A % comment runs to the end of its line and is skipped like white space.
  void skip_blanks() {
    while (at_ < text_.size()) {
      if (is_blank(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '%') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else {
        break;
      }
    }
  }

  // Dispatches on the first character after blanks. depth grows by one for each enclosing array or
  // dictionary, so a value nested deeper than kDepthLimit fails, and so does everything around it.
  std::optional<pdf_value> value(std::size_t depth = 0) {
    if (depth > kDepthLimit) return std::nullopt;
    skip_blanks();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '(') return literal_string();
    if (c == '<' && peek(1) == '<') return dictionary(depth);
    if (c == '<') return hex_string();
    if (c == '[') return array(depth);
    if (c == '/') return name();
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return number_or_reference();
    // A lone delimiter such as ) or > is not a value; arrays and dictionaries check for their
    // closers before calling here.
    if (is_delimiter(c)) return std::nullopt;
    // Any other run of regular characters is a keyword (obj, R, stream). It always takes at least
    // one character, so a loop over values keeps moving.
    pdf_value word{.type = pdf_value::kind::keyword};
    while (at_ < text_.size() && !is_blank(text_[at_]) && !is_delimiter(text_[at_])) word.text += text_[at_++];
    if (word.text == "null") word.type = pdf_value::kind::null;
    if (word.text == "true" || word.text == "false") word.type = pdf_value::kind::boolean;
    return word;
  }

  // A plain unsigned integer, for headers and cross-reference tables.
  std::optional<std::uint64_t> unsigned_integer() {
    skip_blanks();
    std::uint64_t value = 0;
    // from_chars takes no sign and reports overflow, so -1 or a 21-digit number fails.
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), value);
    if (error != std::errc{}) return std::nullopt;
    at_ = static_cast<std::size_t>(end - text_.data());
    return value;
  }

  // The word must end at a blank, a delimiter or the end of the text: R matches in R] but not in
  // Re. Blanks are skipped even when the match fails.
  bool keyword(std::string_view word) {
    skip_blanks();
    if (text_.substr(at_, word.size()) != word) return false;
    const std::size_t after = at_ + word.size();
    if (after < text_.size() && !is_blank(text_[after]) && !is_delimiter(text_[after])) return false;
    at_ = after;
    return true;
  }

 private:
  // Gives '\0' past the end.
  char peek(std::size_t ahead) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

  // Counts nested parentheses, so (a(b)c) is one string. A backslash before a line break joins the
  // lines. An octal escape takes up to three digits, so \12 gives byte 10. An unknown escape keeps
  // its character, so \( gives (. A string with no closing parenthesis gives nullopt.
  std::optional<pdf_value> literal_string() {
    pdf_value result{.type = pdf_value::kind::string};
    ++at_;
    int open = 1;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '(') {
        ++open;
      } else if (c == ')') {
        if (--open == 0) return result;
      } else if (c == '\\') {
        if (at_ >= text_.size()) break;
        c = text_[at_++];
        switch (c) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case '\r':
            if (peek(0) == '\n') ++at_;
            continue;
          case '\n': continue;
          default:
            if (c >= '0' && c <= '7') {
              int code = c - '0';
              for (int digits = 1; digits < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7';
                   ++digits) {
                code = code * 8 + (text_[at_++] - '0');
              }
              c = static_cast<char>(code & 0xFF);
            }
        }
      }
      // Appending stops once past kFieldLimit, so an over-long string keeps kFieldLimit + 1 bytes
      // and text_of rejects it.
      if (result.text.size() <= kFieldLimit) result.text += c;
    }
    return std::nullopt;
  }

  // Each pair of hex digits makes one byte, and blanks between digits are ignored. A final lone
  // digit is padded with zero, so <4> gives 0x40. Any other character fails.
  std::optional<pdf_value> hex_string() {
    pdf_value result{.type = pdf_value::kind::string};
    ++at_;
    int high = -1;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '>') {
        if (high >= 0) result.text += static_cast<char>(high << 4);
        return result;
      }
      if (is_blank(c)) continue;
      const int digit = hex_digit(c);
      if (digit < 0) return std::nullopt;
      if (high < 0) {
        high = digit;
      } else {
        if (result.text.size() <= kFieldLimit) result.text += static_cast<char>(high << 4 | digit);
        high = -1;
      }
    }
    return std::nullopt;
  }

  // #xx stands for one byte, so /A#20B names "A B". A # not followed by two hex digits is kept as
  // it is. A slash alone gives an empty name.
  std::optional<pdf_value> name() {
    pdf_value result{.type = pdf_value::kind::name};
    ++at_;
    while (at_ < text_.size() && !is_blank(text_[at_]) && !is_delimiter(text_[at_])) {
      const char c = text_[at_++];
      if (c == '#' && at_ + 1 < text_.size() && hex_digit(text_[at_]) >= 0 && hex_digit(text_[at_ + 1]) >= 0) {
        result.text += static_cast<char>(hex_digit(text_[at_]) << 4 | hex_digit(text_[at_ + 1]));
        at_ += 2;
      } else if (result.text.size() <= kFieldLimit) {
        result.text += c;
      }
    }
    return result;
  }

  std::optional<pdf_value> number_or_reference() {
    // read_number takes a sign, digits and dots, and stores the whole part before any dot as the
    // number. It returns true only for an unsigned integer, the only kind that can begin a
    // reference.
    const auto read_number = [&](pdf_value& out) {
      const std::size_t start = at_;
      if (text_[at_] == '+' || text_[at_] == '-') ++at_;
      bool real = false;
      while (at_ < text_.size() && ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.')) {
        real = real || text_[at_] == '.';
        ++at_;
      }
      std::int64_t value = 0;
      const auto digits = text_.substr(start, at_ - start);
      // from_chars reads no plus sign, so the plus is dropped; a minus stays and gives a negative
      // value. Text with no digits, such as a lone dot, gives 0.
      const auto whole = digits.substr(digits.starts_with('+') ? 1 : 0, digits.find('.'));
      std::from_chars(whole.data(), whole.data() + whole.size(), value);
      out = pdf_value{.type = pdf_value::kind::number, .number = value};
      return !real && !digits.starts_with('-') && !digits.starts_with('+');
    };
    pdf_value first;
    if (!read_number(first)) return first;
    // "12 0 R" is a reference.
    const std::size_t after_first = at_;
    skip_blanks();
    // The second number must start with a digit, so 12 -1 R is not a reference.
    if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      pdf_value second;
      if (read_number(second) && keyword("R")) {
        return pdf_value{.type = pdf_value::kind::reference, .number = first.number, .generation = second.number};
      }
    }
    // Not a reference, as in [12 0 5]: go back to just after the first number so the next value
    // starts at the 0.
    at_ = after_first;
    return first;
  }

  // A missing ], a failing item or a 4097th item fails the whole array.
  std::optional<pdf_value> array(std::size_t depth) {
    pdf_value result{.type = pdf_value::kind::array};
    ++at_;
    while (true) {
      skip_blanks();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == ']') {
        ++at_;
        return result;
      }
      auto item = value(depth + 1);
      if (!item || result.items.size() >= kItemsLimit) return std::nullopt;
      result.items.push_back(std::move(*item));
    }
  }

  // Each key must be a name followed by a value. A key with no value, as in << /A >>, fails, since
  // > alone is no value.
  std::optional<pdf_value> dictionary(std::size_t depth) {
    pdf_value result{.type = pdf_value::kind::dictionary};
    at_ += 2;
    while (true) {
      skip_blanks();
      if (at_ + 1 < text_.size() && text_[at_] == '>' && text_[at_ + 1] == '>') {
        at_ += 2;
        return result;
      }
      if (at_ >= text_.size() || text_[at_] != '/') return std::nullopt;
      auto key = name();
      auto item = value(depth + 1);
      if (!key || !item || result.entries.size() >= kItemsLimit) return std::nullopt;
      result.entries.push_back(pdf_entry{std::move(key->text), std::move(*item)});
    }
  }

  std::string_view text_;
  std::size_t at_;
};

// ---- the file, read in bounded chunks ---------------------------------------

class pdf_file {
 public:
  // Reserving kReadsLimit slots, with at() never adding more than that, means chunks_ never
  // reallocates. Views handed out earlier therefore stay valid for the reader's whole life.
  explicit pdf_file(byte_source& source) : source_(source), size_(source.size()) { chunks_.reserve(kReadsLimit); }

  std::uint64_t size() const { return size_; }

  // The bytes from `offset` on, at least `length` of them when the file has
  // them, from a chunk read before or from one more read; nullopt when the
  // budget of reads is spent or a read fails.
  std::optional<std::string_view> at(std::uint64_t offset, std::size_t length = kChunkRead) {
    if (offset > size_) return std::nullopt;
    // The wanted end is cut to the file's size, so a shorter chunk near the end still serves.
    const std::uint64_t wanted_end = std::min<std::uint64_t>(size_, offset + length);
    for (const auto& [chunk_offset, bytes] : chunks_) {
      // A chunk serves when it covers offset through the wanted end. The view then runs to that
      // chunk's end, which may be more than length.
      if (offset >= chunk_offset && wanted_end <= chunk_offset + bytes.size()) {
        return std::string_view(bytes).substr(static_cast<std::size_t>(offset - chunk_offset));
      }
    }
    // Every new read is at least one chunk long and starts at the offset asked for. The budget
    // checks the length asked before reading and adds the bytes actually got after.
    const std::size_t read_length = std::max(length, kChunkRead);
    if (chunks_.size() >= kReadsLimit || bytes_read_ + read_length > kBytesLimit + kTailRead) return std::nullopt;
    auto bytes = read_span(source_, offset, read_length);
    if (!bytes) return std::nullopt;
    bytes_read_ += bytes->size();
    chunks_.emplace_back(offset, std::move(*bytes));
    // Near the end of the file this view can be shorter than length.
    return std::string_view(chunks_.back().second);
  }

  // The end of the file, read first.
  std::optional<std::pair<std::uint64_t, std::string_view>> tail() {
    // A file smaller than kTailRead is read whole from offset 0. The budget's extra kTailRead
    // makes room for this first read.
    const std::uint64_t offset = size_ - std::min<std::uint64_t>(size_, kTailRead);
    const auto bytes = at(offset, kTailRead);
    if (!bytes) return std::nullopt;
    return std::pair{offset, *bytes};
  }

 private:
  byte_source& source_;
  std::uint64_t size_;
  std::size_t bytes_read_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> chunks_;
};

// ---- streams --------------------------------------------------------------

// Undoes the PNG predictors (10-15) of a FlateDecode stream with `columns`
// bytes a row; nullopt when a row's filter is unknown.
std::optional<std::string> undo_png_predictor(std::string_view data, std::size_t columns) {
  // More than kFieldLimit columns is refused.
  if (columns == 0 || columns > kFieldLimit) return std::nullopt;
  std::string out;
  // The row before the first is all zeros.
  std::string previous(columns, '\0');
  // Each row is a filter byte followed by columns bytes, and a trailing partial row is dropped.
  // With 4 columns, 12 bytes give two rows and leave 2 bytes over.
  for (std::size_t at = 0; at + columns + 1 <= data.size(); at += columns + 1) {
    const auto filter = static_cast<unsigned char>(data[at]);
    std::string row(data.substr(at + 1, columns));
    for (std::size_t i = 0; i < columns; ++i) {
      const auto up = static_cast<unsigned char>(previous[i]);
      // left reads the row as already undone, since row[i - 1] was replaced on the step before.
      const auto left = i > 0 ? static_cast<unsigned char>(row[i - 1]) : 0;
      const auto up_left = i > 0 ? static_cast<unsigned char>(previous[i - 1]) : 0;
      unsigned add = 0;
      // Filters 0 to 4 are none, left, up, the average of left and up, and Paeth. Paeth picks
      // whichever of left, up and up-left is nearest to left + up - up-left, with ties going in
      // that order.
      switch (filter) {
        case 0: break;
        case 1: add = left; break;
        case 2: add = up; break;
        case 3: add = (left + up) / 2; break;
        case 4: {
          const int p = int{left} + int{up} - int{up_left};
          const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
          add = pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left;
          break;
        }
        default: return std::nullopt;
      }
      // Sums wrap modulo 256.
      row[i] = static_cast<char>(static_cast<unsigned char>(row[i]) + add);
    }
    out += row;
    previous = std::move(row);
  }
  return out;
}

// The decoded data of the stream whose dictionary `header` ends at
// `after_dictionary` in `bytes`; only FlateDecode (or no filter) is taken.
std::optional<std::string> stream_data(const pdf_value& header, std::string_view bytes, std::size_t after_dictionary) {
  // The stream keyword must follow the dictionary; the data starts after a CR, an LF or both.
  value_parser parser(bytes, after_dictionary);
  if (!parser.keyword("stream")) return std::nullopt;
  std::size_t start = parser.position();
  if (start < bytes.size() && bytes[start] == '\r') ++start;
  if (start < bytes.size() && bytes[start] == '\n') ++start;
  if (start > bytes.size()) return std::nullopt;
  std::size_t length = 0;
  const auto declared = header.integer("Length");
  // A direct Length is used only when it fits in the bytes at hand.
  if (declared && *declared >= 0 && static_cast<std::uint64_t>(*declared) <= bytes.size() - start) {
    length = static_cast<std::size_t>(*declared);
  } else {
    // An indirect or wrong length: the data ends at "endstream".
    const auto end = bytes.find("endstream", start);
    if (end == std::string_view::npos) return std::nullopt;
    // The data then ends right before endstream, which can include the line break before it.
    length = end - start;
  }
  const auto raw = bytes.substr(start, length);
  const auto* filter = header.find("Filter");
  // A one-element filter array counts as that filter; more than one filter fails below.
  if (filter != nullptr && filter->type == pdf_value::kind::array && filter->items.size() == 1) {
    filter = &filter->items[0];
  }
  // Data with no filter is cut to kInflateLimit.
  if (filter == nullptr) return std::string(raw.substr(0, kInflateLimit));
  if (filter->type != pdf_value::kind::name || filter->text != "FlateDecode") return std::nullopt;
  // partial_ok keeps what inflates from data cut short by the end of a chunk.
  auto data = inflate_bounded(raw, kInflateLimit, deflate_wrapping::zlib, true);
  if (!data) return std::nullopt;
  const auto* parameters = header.find("DecodeParms");
  if (parameters != nullptr && parameters->type == pdf_value::kind::array && parameters->items.size() == 1) {
    parameters = &parameters->items[0];
  }
  if (parameters != nullptr && parameters->type == pdf_value::kind::dictionary) {
    // Predictor 1, or no predictor, means no change. Predictors 10 and up are PNG rows of Columns
    // bytes each, with Columns defaulting to 1. Any other predictor fails.
    const auto predictor = parameters->integer("Predictor").value_or(1);
    if (predictor >= 10) {
      const auto columns = parameters->integer("Columns").value_or(1);
      if (columns <= 0) return std::nullopt;
      return undo_png_predictor(*data, static_cast<std::size_t>(columns));
    }
    if (predictor != 1) return std::nullopt;
  }
  return data;
}

// ---- the cross-reference ---------------------------------------------------

struct object_place {
  enum class kind : std::uint8_t { unknown, free, at_offset, in_stream };
  // unknown means this section does not cover the object, so place_of looks in the next one.
  kind type = kind::unknown;
  std::uint64_t offset = 0;  // at_offset: where "n g obj" starts
  std::uint32_t stream = 0;  // in_stream: the object stream's number
  std::uint32_t index = 0;   // and the object's index in it
};

// Either a classic table, with table_offset set, or a stream's decoded entries. For a stream,
// trailer is the stream's own dictionary.
struct xref_section {
  pdf_value trailer;
  // Classic table: where its text starts in the file.
  std::optional<std::uint64_t> table_offset;
  // Stream: its decoded entries and their layout.
  std::string entries;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // first object, count
  // Byte widths of a stream entry's three fields, each from 0 to 8.
  std::array<std::size_t, 3> widths{};
};

// "n g obj" at `offset`: the parser placed after it, and its object number.
std::optional<std::pair<value_parser, std::uint64_t>> open_object(std::string_view bytes) {
  // The generation is read but not kept; bytes must start at the object's number.
  value_parser parser(bytes);
  const auto number = parser.unsigned_integer();
  if (!number || !parser.unsigned_integer() || !parser.keyword("obj")) return std::nullopt;
  return std::pair{parser, *number};
}

class pdf_reader {
 public:
  explicit pdf_reader(byte_source& source) : file_(source) {}

  metadata_result read() {
    const metadata_result unreadable{.status = metadata_status::unreadable};
    const auto tail = file_.tail();
    if (!tail) return unreadable;
    // The last startxref in the tail; the offset after it names the newest section.
    const auto startxref = tail->second.rfind("startxref");
    if (startxref == std::string_view::npos) return unreadable;
    value_parser parser(tail->second, startxref + 9);
    const auto first_section = parser.unsigned_integer();
    if (!first_section) return unreadable;

    // The newest section first, then each older one its trailer names.
    std::optional<std::uint64_t> next = *first_section;
    while (next) {
      // visited_ stops a Prev chain that loops back, and no more than sixteen sections are read.
      if (sections_.size() >= kSectionsLimit || std::find(visited_.begin(), visited_.end(), *next) != visited_.end()) {
        break;
      }
      visited_.push_back(*next);
      auto section = read_section(*next);
      if (!section) {
        // Only a failing newest section makes the file unreadable; a failing older one ends the
        // chain with what was already read.
        if (sections_.empty()) return unreadable;
        break;
      }
      next.reset();
      if (const auto previous = section->trailer.integer("Prev"); previous && *previous >= 0) {
        next = static_cast<std::uint64_t>(*previous);
      }
      // A classic table's trailer may name a stream of the objects it leaves out.
      if (const auto stream = section->trailer.integer("XRefStm"); stream && *stream >= 0 && section->table_offset) {
        const auto stream_offset = static_cast<std::uint64_t>(*stream);
        // The table goes in before its XRefStm stream, and both go in before the Prev section, so
        // place_of looks in the table first.
        sections_.push_back(std::move(*section));
        if (std::find(visited_.begin(), visited_.end(), stream_offset) == visited_.end()) {
          visited_.push_back(stream_offset);
          if (auto hidden = read_section(stream_offset)) sections_.push_back(std::move(*hidden));
        }
        continue;
      }
      sections_.push_back(std::move(*section));
    }

    const pdf_value* info = nullptr;
    for (const auto& section : sections_) {
      // A trailer naming Encrypt makes the file unreadable. Info comes from the newest trailer
      // that has one.
      if (section.trailer.find("Encrypt") != nullptr) return unreadable;
      if (info == nullptr) info = section.trailer.find("Info");
    }
    // No Info anywhere means there is nothing to say, but the file is sound.
    if (info == nullptr) return {.status = metadata_status::absent, .metadata = {.source = fact_source::pdf}};
    const auto dictionary = resolve(*info);
    if (!dictionary || dictionary->type != pdf_value::kind::dictionary) return unreadable;

    metadata_result result{.status = metadata_status::read, .metadata = {.source = fact_source::pdf}};
    // Title is set even when it decodes empty, but Author only when it is not empty. If neither is
    // present, the status is absent.
    if (const auto title = text_of(dictionary->find("Title"))) result.metadata.title = *title;
    if (const auto author = text_of(dictionary->find("Author")); author && !author->empty()) {
      result.metadata.authors.push_back(*author);
    }
    if (result.metadata.title.empty() && result.metadata.authors.empty()) result.status = metadata_status::absent;
    return result;
  }

 private:
  // A reference is followed once. Only a string of at most kFieldLimit bytes gives text, which is
  // decoded by decode_pdf_text and trimmed.
  std::optional<std::string> text_of(const pdf_value* value) {
    if (value == nullptr) return std::nullopt;
    std::optional<pdf_value> resolved;
    if (value->type == pdf_value::kind::reference) {
      resolved = resolve(*value);
      if (!resolved) return std::nullopt;
      value = &*resolved;
    }
    if (value->type != pdf_value::kind::string || value->text.size() > kFieldLimit) return std::nullopt;
    return std::string(trim_blanks(decode_pdf_text(value->text)));
  }

  std::optional<xref_section> read_section(std::uint64_t offset) {
    // bytes start at the section's offset, which is what read_table's positions count from.
    const auto bytes = file_.at(offset);
    if (!bytes) return std::nullopt;
    value_parser parser(*bytes);
    // xref opens a classic table; anything else must be a cross-reference stream object.
    if (parser.keyword("xref")) return read_table(offset, *bytes, parser);
    return read_stream_section(*bytes);
  }

  // A classic table: its subsections are skipped to reach the trailer; the
  // entries are looked up later, when an object is wanted.
  std::optional<xref_section> read_table(std::uint64_t offset, std::string_view bytes, value_parser parser) {
    // Subsection headers give a first number and a count, and each is followed by count entries of
    // exactly 20 bytes, so the entries are stepped over unread. For example, 0 3 is followed by 60
    // bytes of entries, then the next header or the trailer.
    while (true) {
      if (parser.keyword("trailer")) {
        auto trailer = parser.value();
        if (!trailer || trailer->type != pdf_value::kind::dictionary) return std::nullopt;
        return xref_section{.trailer = std::move(*trailer), .table_offset = offset};
      }
      const auto first = parser.unsigned_integer();
      const auto count = parser.unsigned_integer();
      // Counts over 2^24 are refused, keeping count * 20 far from overflow.
      if (!first || !count || *count > (std::uint64_t{1} << 24)) return std::nullopt;
      parser.skip_blanks();
      const std::uint64_t skip = parser.position() + *count * 20;
      // After a table that runs past the chunk, only trailer may come next, read from a new chunk
      // at the table's end.
      if (skip > bytes.size()) {
        // A long table: continue after it with a read of its own.
        const auto more = file_.at(offset + skip);
        if (!more) return std::nullopt;
        value_parser rest(*more);
        if (!rest.keyword("trailer")) return std::nullopt;
        auto trailer = rest.value();
        if (!trailer || trailer->type != pdf_value::kind::dictionary) return std::nullopt;
        return xref_section{.trailer = std::move(*trailer), .table_offset = offset};
      }
      // Positions in bytes count from offset, so skip indexes into the same chunk.
      parser = value_parser(bytes, static_cast<std::size_t>(skip));
    }
  }

  // A cross-reference stream is n g obj followed by a dictionary of Type XRef. Its stream data are
  // rows of three big-endian fields sized by W. Index lists pairs of first object and count;
  // without it, one range from 0 covers Size objects.
  std::optional<xref_section> read_stream_section(std::string_view bytes) {
    auto opened = open_object(bytes);
    if (!opened) return std::nullopt;
    auto& parser = opened->first;
    auto header = parser.value();
    if (!header || header->type != pdf_value::kind::dictionary) return std::nullopt;
    const auto* type = header->find("Type");
    if (type == nullptr || type->type != pdf_value::kind::name || type->text != "XRef") return std::nullopt;
    auto data = stream_data(*header, bytes, parser.position());
    if (!data) return std::nullopt;
    xref_section section;
    const auto* widths = header->find("W");
    if (widths == nullptr || widths->type != pdf_value::kind::array || widths->items.size() != 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& width = widths->items[i];
      if (width.type != pdf_value::kind::number || width.number < 0 || width.number > 8) return std::nullopt;
      section.widths[i] = static_cast<std::size_t>(width.number);
    }
    if (const auto* index = header->find("Index"); index != nullptr) {
      if (index->type != pdf_value::kind::array || index->items.size() % 2 != 0) return std::nullopt;
      for (std::size_t i = 0; i < index->items.size(); i += 2) {
        const auto& first = index->items[i];
        const auto& count = index->items[i + 1];
        if (first.number < 0 || count.number < 0) return std::nullopt;
        section.ranges.emplace_back(first.number, count.number);
      }
    } else {
      const auto size = header->integer("Size");
      if (!size || *size < 0) return std::nullopt;
      section.ranges.emplace_back(0, *size);
    }
    section.entries = std::move(*data);
    section.trailer = std::move(*header);
    return section;
  }

  // Rows run through the ranges in order. Object 11 with Index [0 5 10 3] is row 5 + 1 = 6. With W
  // [1 2 1], that row starts at byte 24: the type is in byte 24 and the offset in bytes 25 and 26.
  object_place place_in(const xref_section& section, std::uint64_t number) {
    if (section.table_offset) return place_in_table(*section.table_offset, number);
    const std::size_t width = section.widths[0] + section.widths[1] + section.widths[2];
    if (width == 0) return {};
    std::uint64_t row = 0;
    for (const auto& [first, count] : section.ranges) {
      if (number >= first && number - first < count) {
        row += number - first;
        // A row past the decoded data is unknown.
        if (row >= section.entries.size() / width) return {};
        const auto field = [&](std::size_t which, std::uint64_t absent) {
          std::size_t at = static_cast<std::size_t>(row * width);
          for (std::size_t i = 0; i < which; ++i) at += section.widths[i];
          // A zero-width field takes its default: 1 for the type, 0 for the others.
          if (section.widths[which] == 0) return absent;
          std::uint64_t value = 0;
          for (std::size_t i = 0; i < section.widths[which]; ++i) {
            value = value << 8 | static_cast<unsigned char>(section.entries[at + i]);
          }
          return value;
        };
        const auto type = field(0, 1);
        // Type 0 is free, 1 is at an offset, and 2 is in an object stream, with the stream's
        // number and the object's index. Any other type is unknown, so older sections are
        // searched.
        if (type == 0) return {.type = object_place::kind::free};
        if (type == 1) return {.type = object_place::kind::at_offset, .offset = field(1, 0)};
        if (type == 2) {
          const auto stream = field(1, 0);
          const auto index = field(2, 0);
          if (stream > UINT32_MAX || index > UINT32_MAX) return {};
          return {.type = object_place::kind::in_stream,
                  .stream = static_cast<std::uint32_t>(stream),
                  .index = static_cast<std::uint32_t>(index)};
        }
        return {};
      }
      row += count;
    }
    return {};
  }

  // Walks the table's subsections again from its start. base is the file offset that parser
  // positions count from, so entries_start is a file offset. The wanted entry is read on its own
  // as 20 bytes: a 10-digit offset, a 5-digit generation, then n or f.
  object_place place_in_table(std::uint64_t offset, std::uint64_t number) {
    auto bytes = file_.at(offset);
    if (!bytes) return {};
    value_parser parser(*bytes);
    if (!parser.keyword("xref")) return {};
    std::uint64_t base = offset;
    while (true) {
      const auto first = parser.unsigned_integer();
      const auto count = parser.unsigned_integer();
      if (!first || !count) return {};
      parser.skip_blanks();
      const std::uint64_t entries_start = base + parser.position();
      if (number >= *first && number - *first < *count) {
        const auto entry = file_.at(entries_start + (number - *first) * 20, 20);
        // 18 bytes hold the fields before the line end.
        if (!entry || entry->size() < 18) return {};
        value_parser fields(*entry);
        const auto object_offset = fields.unsigned_integer();
        const auto generation = fields.unsigned_integer();
        if (!object_offset || !generation) return {};
        if (fields.keyword("f")) return {.type = object_place::kind::free};
        if (!fields.keyword("n")) return {};
        return {.type = object_place::kind::at_offset, .offset = *object_offset};
      }
      const std::uint64_t next = entries_start + *count * 20;
      bytes = file_.at(next);
      if (!bytes) return {};
      base = next;
      parser = value_parser(*bytes);
      // Reaching trailer means the table does not hold the object.
      if (parser.keyword("trailer")) return {};
    }
  }

  // sections_ runs newest first, so the newest section that knows the object wins.
  object_place place_of(std::uint64_t number) {
    for (const auto& section : sections_) {
      const auto place = place_in(section, number);
      if (place.type != object_place::kind::unknown) return place;
    }
    return {};
  }

  // The value a reference leads to (a direct value as it is); one level only.
  std::optional<pdf_value> resolve(const pdf_value& value) {
    if (value.type != pdf_value::kind::reference) return value;
    // resolutions_ only ever grows, so one file gets at most four lookups in all, enough for Info,
    // Title and Author.
    if (value.number < 0 || ++resolutions_ > 4) return std::nullopt;
    const auto number = static_cast<std::uint64_t>(value.number);
    const auto place = place_of(number);
    if (place.type == object_place::kind::at_offset) {
      const auto bytes = file_.at(place.offset);
      if (!bytes) return std::nullopt;
      auto opened = open_object(*bytes);
      // The object found must carry the number asked for.
      if (!opened || opened->second != number) return std::nullopt;
      return opened->first.value();
    }
    if (place.type == object_place::kind::in_stream) return from_object_stream(place.stream, place.index, number);
    // Free or unknown objects resolve to nothing.
    return std::nullopt;
  }

  // An object stream holds N pairs of object number and offset, then the objects; the offsets
  // count from First in the decoded data.
  std::optional<pdf_value> from_object_stream(std::uint32_t stream, std::uint32_t index, std::uint64_t number) {
    // An object stream lies in the file itself, never in another stream.
    const auto place = place_of(stream);
    if (place.type != object_place::kind::at_offset) return std::nullopt;
    const auto bytes = file_.at(place.offset);
    if (!bytes) return std::nullopt;
    auto opened = open_object(*bytes);
    if (!opened || opened->second != stream) return std::nullopt;
    auto& parser = opened->first;
    const auto header = parser.value();
    if (!header || header->type != pdf_value::kind::dictionary) return std::nullopt;
    const auto* type = header->find("Type");
    if (type == nullptr || type->type != pdf_value::kind::name || type->text != "ObjStm") return std::nullopt;
    const auto count = header->integer("N");
    const auto first = header->integer("First");
    // index must be below N.
    if (!count || !first || *count < 0 || *first < 0 || static_cast<std::int64_t>(index) >= *count) return std::nullopt;
    // The stream's data may be longer than the chunk read: read it whole.
    std::optional<std::string> data;
    if (const auto length = header->integer("Length"); length && *length > 0 && *length < std::int64_t{kInflateLimit}) {
      // Reads from the object's start through the header, Length bytes of data and 32 bytes more
      // for the stream keyword and line breaks, so stream_data sees the whole stream.
      const auto whole = file_.at(place.offset, parser.position() + static_cast<std::size_t>(*length) + 32);
      if (!whole) return std::nullopt;
      data = stream_data(*header, *whole, parser.position());
    } else {
      // Without a usable direct Length, the chunk already read must hold the stream.
      data = stream_data(*header, *bytes, parser.position());
    }
    if (!data) return std::nullopt;
    value_parser pairs(*data);
    std::optional<std::uint64_t> offset;
    // The pairs up to index are read in order, and the pair at index must name the wanted object.
    for (std::uint32_t i = 0; i <= index; ++i) {
      const auto object = pairs.unsigned_integer();
      const auto object_offset = pairs.unsigned_integer();
      if (!object || !object_offset) return std::nullopt;
      if (i == index && *object == number) offset = *object_offset;
    }
    // The object must start within the data past First: First 20 with offset 7 parses from byte
    // 27.
    if (!offset || *offset > data->size() - std::min<std::size_t>(data->size(), static_cast<std::size_t>(*first))) {
      return std::nullopt;
    }
    value_parser object(*data, static_cast<std::size_t>(*first + static_cast<std::int64_t>(*offset)));
    return object.value();
  }

  pdf_file file_;
  std::vector<xref_section> sections_;
  std::vector<std::uint64_t> visited_;
  int resolutions_ = 0;
};

}  // namespace

// Parses one PDF string, written as (text) or <hex>, and decodes it with decode_pdf_text. Anything
// else gives an empty string.
std::string pdf_string_text(std::string_view written) {
  value_parser parser(written);
  const auto value = parser.value();
  if (!value || value->type != pdf_value::kind::string) return {};
  return decode_pdf_text(value->text);
}

// Each call makes a new reader, so the read budget, the visited sections and the lookup count
// start fresh for every file.
metadata_result read_pdf_metadata(byte_source& file) { return pdf_reader(file).read(); }

}  // namespace bookcull::books
