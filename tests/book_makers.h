// Books made in memory with their real structures, for the metadata
// readers' tests and the fuzzers' seeds: zips (stored and deflated
// entries), EPUBs, MOBIs with EXTH records, PDFs with a plain Info object or
// one inside an object stream behind a cross-reference stream, and FB2s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "books/book_facts.h"

namespace bookcull::test {

struct zip_member {
  std::string name;
  std::string content;
  bool deflated = true;
};
std::string make_zip(const std::vector<zip_member>& members);

// A package document with the given metadata elements (each already
// written, e.g. "<dc:title>三体</dc:title>").
std::string package_document(std::string_view metadata_elements);
std::string container_document(std::string_view package_path);
// An EPUB whose container sits in `folder` ("" or "epub/"), its package
// document at `folder` + "content.opf".
std::string make_epub(std::string_view package, std::string_view folder = "", bool deflated = true);

struct exth_record {
  std::uint32_t type;
  std::string data;
};
// A MOBI: a Palm database whose first record holds the MOBI header (text
// encoding `encoding`), the EXTH records and the full name.
std::string make_mobi(std::string_view full_name, const std::vector<exth_record>& exth, std::uint32_t encoding = 65001,
                      std::size_t text_records = 2);

// A PDF with an Info object (its dictionary as written, "<< /Title (x) >>")
// and a classic cross-reference table; `trailer_extra` goes into the
// trailer ("/Encrypt 9 0 R"); `padding` bytes of comment lie between the
// Info object and the table, so that they are far apart.
std::string make_pdf(std::string_view info_dictionary, std::string_view trailer_extra = "", std::size_t padding = 0);
// A PDF whose Info object lies in a deflated object stream, found through a
// deflated cross-reference stream with PNG Up prediction; `padding` bytes of
// comment lie between the object stream and the cross-reference. `stream_in_itself`: the
// cross-reference says the object stream lies inside itself.
std::string make_pdf_with_object_stream(std::string_view info_dictionary, std::size_t padding = 0,
                                        bool stream_in_itself = false);

std::string make_fb2(std::string_view encoding, std::string_view title_info, std::string_view publish_info = "");

// A byte source over a book in memory that counts the reads made of it.
class counting_source final : public books::byte_source {
 public:
  explicit counting_source(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> out) override;
  int reads = 0;
  std::uint64_t bytes_read = 0;

 private:
  std::string bytes_;
};

std::string deflate_bytes(std::string_view bytes, bool raw);

}  // namespace bookcull::test
