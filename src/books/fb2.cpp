/*
 * Gathers an FB2 book's title, authors and ISBNs by reading events over the start of the file.
 * parse_xml calls start, text and end on description_reader, which keeps a stack of open element
 * names and the text seen since the last tag. A field is taken when its element closes, judged by
 * its place on that stack. Author name parts collect in author_ until the author element under
 * title-info closes. Whether any element inside title-info was ever closed decides between read
 * and absent.
 */
#include "books/fb2.h"

#include <string>
#include <vector>

#include "books/byte_reading.h"
#include "books/text_decoding.h"
#include "books/xml.h"

namespace bookcull::books {

namespace {

// Values longer than this are dropped, not shortened.
constexpr std::size_t kFieldLimit = 4096;
// At most this many authors, and this many ISBNs, are kept.
constexpr std::size_t kFieldsLimit = 64;

// Follows the path of open elements; keeps the text of the few it wants.
class description_reader final : public xml_reader {
 public:
  // Clearing text_ here and in end keeps only the text since the last tag, so a field holds its
  // element's own text. An author directly under title-info starts with empty name parts.
  void start(std::string_view name, const char**) override {
    path_.emplace_back(name);
    text_.clear();
    if (in("title-info", "author") && name == "author") author_ = {};
  }
  void end(std::string_view name) override {
    const std::string value(trim_blanks(text_));
    text_.clear();
    if (path_.empty()) return;
    // Name parts count only when they sit directly under an author somewhere inside title-info.
    if (in_title_info() && path_.size() >= 2 && path_[path_.size() - 2] == "author") {
      if (name == "first-name") author_.first = value;
      if (name == "middle-name") author_.middle = value;
      if (name == "last-name") author_.last = value;
      if (name == "nickname") author_.nickname = value;
    } else if (in_title_info() && name == "book-title" && path_.size() >= 2 &&
               path_[path_.size() - 2] == "title-info") {
      // Only the first book-title directly under title-info is kept.
      if (metadata_.title.empty() && value.size() <= kFieldLimit) metadata_.title = value;
    } else if (in_title_info() && name == "author" && path_[path_.size() - 2] == "title-info") {
      keep_author();
    } else if (name == "isbn" && path_.size() >= 2 && path_[path_.size() - 2] == "publish-info") {
      // Empty ISBNs are skipped.
      if (!value.empty() && value.size() <= kFieldLimit && metadata_.identifier_texts.size() < kFieldsLimit) {
        metadata_.identifier_texts.push_back(value);
      }
    } else if (name == "description") {
      // Once description closes, done() reports true; the element is still popped below.
      finished_ = true;
    }
    path_.pop_back();
  }
  void text(std::string_view text) override {
    // Appending one byte past kFieldLimit lets an over-long value be seen and rejected rather than
    // cut: one 5000-byte text chunk keeps 4097 bytes, which fails the size tests in end.
    if (text_.size() <= kFieldLimit) text_.append(text.substr(0, kFieldLimit + 1));
  }
  bool done() const override { return finished_; }
  bool saw_title_info() const { return saw_title_info_; }
  book_metadata& metadata() { return metadata_; }

 private:
  struct author_names {
    std::string first, middle, last, nickname;
  };

  // Besides answering, this records that an element inside title-info was seen. Every end event
  // with a non-empty stack calls it first, and that is how saw_title_info_ gets set.
  bool in_title_info() {
    for (const auto& element : path_) {
      if (element == "title-info") {
        saw_title_info_ = true;
        return true;
      }
    }
    return false;
  }
  bool in(std::string_view parent, std::string_view) { return path_.size() >= 2 && path_[path_.size() - 2] == parent; }
  // Joins the first, middle and last names with single spaces, skipping empty ones. The nickname
  // is used only when all three are empty: first "Jane" and last "Doe" give "Jane Doe".
  void keep_author() {
    std::string full;
    for (const auto* part : {&author_.first, &author_.middle, &author_.last}) {
      if (part->empty()) continue;
      if (!full.empty()) full += ' ';
      full += *part;
    }
    if (full.empty()) full = author_.nickname;
    if (!full.empty() && full.size() <= kFieldLimit && metadata_.authors.size() < kFieldsLimit) {
      metadata_.authors.push_back(std::move(full));
    }
  }

  book_metadata metadata_{.source = fact_source::fb2};
  std::vector<std::string> path_;
  std::string text_;
  author_names author_;
  bool finished_ = false;
  bool saw_title_info_ = false;
};

}  // namespace

metadata_result read_fb2_description(std::string_view document, bool whole) {
  description_reader reader;
  // Any parse outcome other than complete counts as unreadable, even when title-info was already
  // seen.
  if (parse_xml(document, reader, whole) != xml_outcome::complete) return {.status = metadata_status::unreadable};
  if (!reader.saw_title_info()) return {.status = metadata_status::absent};
  return {.status = metadata_status::read, .metadata = std::move(reader.metadata())};
}

metadata_result read_fb2_metadata(byte_source& file) {
  // Only the start of the file is read. whole tells parse_xml that no more bytes follow, which
  // holds when this read got the entire file.
  const auto start = read_span(file, 0, kFb2ReadLimit);
  if (!start) return {.status = metadata_status::unreadable};
  return read_fb2_description(*start, start->size() == file.size());
}

}  // namespace bookcull::books
