/*
 * Reads an EPUB's title, authors and identifiers. It reads the zip directory, finds
 * META-INF/container.xml at the root or one folder down, takes the package path from that
 * container, and parses the package document. Each of the two xml_reader subclasses handles parse
 * events and reports done() once it holds what it needs. Any failure along the way gives
 * unreadable; a package that parses but names nothing gives absent.
 */
#include "books/epub.h"

#include "books/text_decoding.h"
#include "books/xml.h"
#include "books/zip.h"

namespace bookcull::books {

namespace {

constexpr std::string_view kContainerPath = "META-INF/container.xml";
// A title, an author or an identifier longer than this is no such thing.
constexpr std::size_t kFieldLimit = 4096;
// At most this many authors and this many identifiers are kept; later ones are dropped.
constexpr std::size_t kFieldsLimit = 64;

class container_reader final : public xml_reader {
 public:
  void start(std::string_view name, const char** attributes) override {
    // Only the first rootfile with a non-empty full-path counts.
    if (name == "rootfile" && !path_) {
      const auto path = attribute(attributes, "full-path");
      if (!path.empty()) path_ = std::string(path);
    }
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
  bool done() const override { return path_.has_value(); }
  const std::optional<std::string>& path() const { return path_; }

 private:
  std::optional<std::string> path_;
};

// Counts how deeply it is inside metadata elements. Inside them, it gathers the text of one title,
// creator or identifier element at a time, until the end tag with the same name. It finishes when
// the outermost metadata element closes.
class package_reader final : public xml_reader {
 public:
  void start(std::string_view name, const char**) override {
    if (name == "metadata") {
      ++in_metadata_;
    } else if (in_metadata_ > 0 && field_ == nullptr) {
      if (name == "title") field_ = &title_text_;
      if (name == "creator") field_ = &creator_text_;
      if (name == "identifier") field_ = &identifier_text_;
      if (field_ != nullptr) {
        field_->clear();
        field_name_ = name;
      }
    }
  }
  void end(std::string_view name) override {
    if (field_ != nullptr && name == field_name_) {
      // The value is trimmed of blanks; an empty or overlong value is dropped.
      const std::string value(trim_blanks(*field_));
      if (!value.empty() && value.size() <= kFieldLimit) keep(value);
      field_ = nullptr;
    } else if (name == "metadata" && in_metadata_ > 0) {
      if (--in_metadata_ == 0) finished_ = true;
    }
  }
  void text(std::string_view text) override {
    // Stops appending once the buffer has passed the limit, so a huge field cannot grow without
    // bound.
    if (field_ != nullptr && field_->size() <= kFieldLimit) field_->append(text.substr(0, kFieldLimit + 1));
  }
  bool done() const override { return finished_; }
  book_metadata& metadata() { return metadata_; }

 private:
  void keep(const std::string& value) {
    // Only the first title is kept; creators and identifiers are kept in document order.
    if (field_ == &title_text_ && metadata_.title.empty()) metadata_.title = value;
    if (field_ == &creator_text_ && metadata_.authors.size() < kFieldsLimit) metadata_.authors.push_back(value);
    if (field_ == &identifier_text_ && metadata_.identifier_texts.size() < kFieldsLimit) {
      metadata_.identifier_texts.push_back(value);
    }
  }

  book_metadata metadata_{.source = fact_source::epub};
  int in_metadata_ = 0;
  bool finished_ = false;
  std::string* field_ = nullptr;
  std::string field_name_;
  std::string title_text_, creator_text_, identifier_text_;
};

// The container at the root, or else the first one a folder down
// ("epub/META-INF/container.xml"), as sloppy packers leave it.
const zip_entry* find_container(const zip_directory& directory) {
  if (const auto* root = find_zip_entry(directory, kContainerPath)) return root;
  for (const auto& entry : directory.entries) {
    const std::string_view name = entry.name;
    // The entry name must be longer than the container path, so the root entry itself is not
    // matched here.
    if (name.size() <= kContainerPath.size() || !name.ends_with(kContainerPath)) continue;
    const auto folder = name.substr(0, name.size() - kContainerPath.size());
    // The prefix must hold exactly one slash, at its end: "epub/" qualifies, but "a/b/" and "x" do
    // not.
    if (folder.back() == '/' && folder.find('/') == folder.size() - 1) return &entry;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> package_path_of_container(std::string_view container) {
  container_reader reader;
  if (parse_xml(container, reader) != xml_outcome::complete) return std::nullopt;
  return reader.path();
}

metadata_result read_package_document(std::string_view document) {
  package_reader reader;
  const auto outcome = parse_xml(document, reader);
  if (outcome != xml_outcome::complete) return {.status = metadata_status::unreadable};
  auto& metadata = reader.metadata();
  // A package that parses but names nothing is absent, not unreadable.
  if (metadata.title.empty() && metadata.authors.empty() && metadata.identifier_texts.empty()) {
    return {.status = metadata_status::absent, .metadata = std::move(metadata)};
  }
  return {.status = metadata_status::read, .metadata = std::move(metadata)};
}

metadata_result read_epub_metadata(byte_source& file) {
  const metadata_result unreadable{.status = metadata_status::unreadable};
  const auto directory = read_zip_directory(file);
  if (!directory) return unreadable;
  const auto* container_entry = find_container(*directory);
  if (container_entry == nullptr) return unreadable;
  const auto container = read_zip_entry(file, *directory, *container_entry);
  if (!container) return unreadable;
  auto path = package_path_of_container(*container);
  if (!path) return unreadable;
  // "/OEBPS/content.opf" is looked up as "OEBPS/content.opf".
  if (path->starts_with('/')) path->erase(0, 1);
  const auto* package_entry = find_zip_entry(*directory, *path);
  if (package_entry == nullptr) {
    // A container a folder down may name its package from that folder.
    const std::string_view container_name = container_entry->name;
    // For "epub/META-INF/container.xml" naming "content.opf", the retry looks up
    // "epub/content.opf". A root container leaves the prefix empty, so there is no retry.
    const auto folder = container_name.substr(0, container_name.size() - kContainerPath.size());
    if (!folder.empty()) package_entry = find_zip_entry(*directory, std::string(folder) + *path);
  }
  if (package_entry == nullptr) return unreadable;
  const auto package = read_zip_entry(file, *directory, *package_entry);
  if (!package) return unreadable;
  return read_package_document(*package);
}

}  // namespace bookcull::books
