/*
 * Builds small book files in memory for tests: ZIP archives with EPUBs built on them, MOBI files
 * with optional EXTH records, PDFs with either a plain cross-reference table or an object stream
 * plus a cross-reference stream, and FictionBook XML. Each maker returns the whole file as one
 * string. deflate_bytes supplies the compressed parts, and the little- and big-endian writers lay
 * out the binary fields. counting_source serves a held byte string through read_at and counts
 * calls and bytes, so a test can see how much a reader fetched.
 */
#include "book_makers.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bookcull::test {

namespace {

// Little-endian, as ZIP fields are; only the low 16 bits of `value` are written.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
// Big-endian, as the MOBI and PDF cross-reference stream fields are written.
void put_be16(std::string& out, std::uint32_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}
void put_be32(std::string& out, std::uint32_t value) {
  put_be16(out, value >> 16);
  put_be16(out, value & 0xFFFF);
}
// Overwrites the four bytes at `at` in place, for a field filled in after the block around it was
// laid out.
void set_be32(std::string& out, std::size_t at, std::uint32_t value) {
  std::string bytes;
  put_be32(bytes, value);
  out.replace(at, 4, bytes);
}

}  // namespace

std::string deflate_bytes(std::string_view bytes, bool raw) {
  z_stream stream{};
  // Negative window bits give raw deflate with no zlib header, the form a ZIP member holds.
  // Positive bits add the zlib wrapper, the form the PDF streams here use.
  if (deflateInit2(&stream, 9, Z_DEFLATED, raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound sizes the buffer so one Z_FINISH call can finish the stream; if it does not end,
  // the call throws.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Each member gets a local header followed by its data. Its central directory entry is built in
// parallel and records that header's offset. The directory is appended after all data, then the
// end record with the member count and the directory's size and offset.
std::string make_zip(const std::vector<zip_member>& members) {
  std::string out;
  std::string directory;
  for (const auto& member : members) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::string packed = member.deflated ? deflate_bytes(member.content, true) : member.content;
    // The CRC is taken over the uncompressed content, while the size fields store both the packed
    // and the plain length.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(member.content.data()), static_cast<uInt>(member.content.size())));
    const std::uint32_t method = member.deflated ? 8 : 0;
    out += "PK\x03\x04";
    put16(out, 20);
    put16(out, 0);
    put16(out, method);
    put32(out, 0);  // time and date
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(member.content.size()));
    put16(out, static_cast<std::uint32_t>(member.name.size()));
    put16(out, 0);
    out += member.name;
    out += packed;

    // The central entry repeats the local header's method, CRC and sizes, and adds zero comment,
    // disk and attribute fields.
    directory += "PK\x01\x02";
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(packed.size()));
    put32(directory, static_cast<std::uint32_t>(member.content.size()));
    put16(directory, static_cast<std::uint32_t>(member.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += member.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  // The end record's disk numbers are 0, and both entry counts are the number of members.
  out += "PK\x05\x06";
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, static_cast<std::uint32_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

std::string package_document(std::string_view metadata_elements) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">\n"
                     "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n    ") +
         std::string(metadata_elements) +
         "\n  </metadata>\n"
         "  <manifest><item id=\"t\" href=\"text.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>\n"
         "  <spine><itemref idref=\"t\"/></spine>\n"
         "</package>\n";
}

std::string container_document(std::string_view package_path) {
  return "<?xml version=\"1.0\"?>\n"
         "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
         "  <rootfiles><rootfile full-path=\"" +
         std::string(package_path) +
         "\" media-type=\"application/oebps-package+xml\"/></rootfiles>\n"
         "</container>\n";
}

// `folder` is joined directly in front of each path except "mimetype", so a non-empty folder must
// carry its own trailing slash. The mimetype member is first and always stored uncompressed; the
// other members are deflated only when `deflated` is set.
std::string make_epub(std::string_view package, std::string_view folder, bool deflated) {
  const std::string prefix(folder);
  return make_zip({
      {"mimetype", "application/epub+zip", false},
      {prefix + "META-INF/container.xml", container_document(prefix + "content.opf"), deflated},
      {prefix + "content.opf", std::string(package), deflated},
      {prefix + "text.xhtml", "<html><body><p>第一章</p></body></html>", deflated},
  });
}

// Lays out a 78-byte file header and then one 8-byte entry per record. For example, with one text
// record there are 2 records, and record 0 starts at 78 + 16 + 2 = 96.
std::string make_mobi(std::string_view full_name, const std::vector<exth_record>& exth, std::uint32_t encoding,
                      std::size_t text_records) {
  // Record 0: the PalmDOC header, the MOBI header (232 bytes), EXTH, the full name.
  std::string exth_block = "EXTH";
  std::string records;
  for (const auto& record : exth) {
    put_be32(records, record.type);
    put_be32(records, static_cast<std::uint32_t>(record.data.size() + 8));
    records += record.data;
  }
  // The EXTH length field covers the 12-byte head and the records; the zero padding added next is
  // not counted.
  put_be32(exth_block, static_cast<std::uint32_t>(12 + records.size()));
  put_be32(exth_block, static_cast<std::uint32_t>(exth.size()));
  exth_block += records;
  while (exth_block.size() % 4 != 0) exth_block += '\0';

  constexpr std::uint32_t kMobiHeaderLength = 232;
  std::string record_zero;
  // The fields up to here fill 16 bytes, which is the 16 in name_offset below.
  put_be16(record_zero, 2);  // compression: PalmDOC
  put_be16(record_zero, 0);
  put_be32(record_zero, 4096);  // text length
  put_be16(record_zero, static_cast<std::uint32_t>(text_records));
  put_be16(record_zero, 4096);
  put_be32(record_zero, 0);
  std::string mobi = "MOBI";
  put_be32(mobi, kMobiHeaderLength);
  put_be32(mobi, 2);  // a book
  put_be32(mobi, encoding);
  mobi.resize(kMobiHeaderLength, '\0');
  // The full name follows the MOBI header and, only when records are given, the padded EXTH block.
  // Its offset is counted from the start of record 0.
  const auto name_offset = static_cast<std::uint32_t>(16 + kMobiHeaderLength + (exth.empty() ? 0 : exth_block.size()));
  set_be32(mobi, 68, name_offset);
  set_be32(mobi, 72, static_cast<std::uint32_t>(full_name.size()));
  // The word at byte 112 of the MOBI header gets 0x40 only when EXTH records are present.
  set_be32(mobi, 112, exth.empty() ? 0 : 0x40);
  record_zero += mobi;
  if (!exth.empty()) record_zero += exth_block;
  record_zero += full_name;
  record_zero += std::string(2, '\0');

  const std::size_t record_count = 1 + text_records;
  std::string out(32, '\0');
  // The 32-byte name field takes at most 31 bytes of the full name, so byte 31 stays zero.
  out.replace(0, std::min<std::size_t>(31, full_name.size()), full_name.substr(0, 31));
  out.resize(60, '\0');
  out += "BOOKMOBI";
  out.resize(76, '\0');
  put_be16(out, static_cast<std::uint32_t>(record_count));
  auto offset = static_cast<std::uint32_t>(78 + 8 * record_count + 2);
  std::vector<std::string> bodies{record_zero};
  // Each text record is 64 copies of one letter, cycling from 'a' through 'z' by index.
  for (std::size_t i = 0; i < text_records; ++i) bodies.push_back(std::string(64, static_cast<char>('a' + i % 26)));
  for (std::size_t i = 0; i < record_count; ++i) {
    put_be32(out, offset);
    // The second word of record i's entry is 2 * i.
    put_be32(out, static_cast<std::uint32_t>(2 * i));
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  out += std::string(2, '\0');
  for (const auto& body : bodies) out += body;
  return out;
}

namespace {

// The format yields exactly 20 characters (10 + 1 + 5 + 1 + 1 + 2). The 21-byte buffer leaves room
// for snprintf's terminating zero, which is then dropped.
std::string xref_entry(std::size_t offset, bool free = false) {
  char entry[21];
  std::snprintf(entry, sizeof entry, "%010zu %05d %c\r\n", offset, free ? 65535 : 0, free ? 'f' : 'n');
  return std::string(entry, 20);
}

}  // namespace

// Objects are numbered by the order of the object() calls, so the info dictionary is object 4,
// which the trailer's /Info names. The comment line adds padding + 3 bytes before the table,
// moving it later in the file.
std::string make_pdf(std::string_view info_dictionary, std::string_view trailer_extra, std::size_t padding) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  const auto object = [&](std::string_view body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + std::string(body) + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  object(info_dictionary);
  out += "% " + std::string(padding, '.') + "\n";
  const std::size_t xref = out.size();
  // Entry 0 is the free head with generation 65535, so /Size is the object count plus one.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n" + xref_entry(0, true);
  for (const auto offset : offsets) out += xref_entry(offset);
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 4 0 R " +
         std::string(trailer_extra) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string make_pdf_with_object_stream(std::string_view info_dictionary, std::size_t padding, bool stream_in_itself) {
  std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  const std::size_t catalog = out.size();
  out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  // Objects 2 (pages) and 3 (info) inside object stream 4.
  const std::string pages = "<< /Type /Pages /Kids [] /Count 0 >>";
  // The object stream's header gives object 2 at offset 0 and object 3 just after the pages
  // dictionary and its separating blank. Both offsets are counted from /First, which is the
  // header's length.
  const std::string header = "2 0 3 " + std::to_string(pages.size() + 1) + " ";
  const std::string objects = pages + " " + std::string(info_dictionary);
  const std::string packed = deflate_bytes(header + objects, false);
  const std::size_t object_stream = out.size();
  out += "4 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
         std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  out += "% " + std::string(padding, '.') + "\n";
  // The cross-reference stream, object 5: rows of 1 + 4 + 2 bytes, PNG Up.
  const std::size_t xref = out.size();
  const auto row = [](std::uint32_t type, std::uint32_t field2, std::uint32_t field3) {
    std::string bytes;
    bytes += static_cast<char>(type);
    put_be32(bytes, field2);
    put_be16(bytes, field3);
    return bytes;
  };
  // The rows are: a free entry, the catalog by file offset, objects 2 and 3 as indices 0 and 1
  // inside stream 4, then stream 4 itself, and finally the cross-reference stream. With
  // `stream_in_itself` set, stream 4 is listed as index 0 of itself rather than by its offset.
  const std::vector<std::string> rows = {
      row(0, 0, 65535),
      row(1, static_cast<std::uint32_t>(catalog), 0),
      row(2, 4, 0),
      row(2, 4, 1),
      stream_in_itself ? row(2, 4, 0) : row(1, static_cast<std::uint32_t>(object_stream), 0),
      row(1, static_cast<std::uint32_t>(xref), 0),
  };
  std::string predicted;
  std::string previous(7, '\0');
  // PNG Up prediction: each row starts with filter byte 2 and holds each byte minus the byte above
  // it, mod 256. The first row is taken against seven zero bytes.
  for (const auto& bytes : rows) {
    predicted += '\x02';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      predicted += static_cast<char>(static_cast<unsigned char>(bytes[i]) - static_cast<unsigned char>(previous[i]));
    }
    previous = bytes;
  }
  const std::string stream = deflate_bytes(predicted, false);
  out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Index [0 6] /Root 1 0 R /Info 3 0 R /Filter /FlateDecode "
         "/DecodeParms << /Columns 7 /Predictor 12 >> /Length " +
         std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream\nendobj\n";
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// `encoding` only goes into the XML declaration; the other arguments are inserted as given. The
// publish-info element is left out when `publish_info` is empty.
std::string make_fb2(std::string_view encoding, std::string_view title_info, std::string_view publish_info) {
  std::string out = "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>\n";
  out +=
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">\n";
  out += "<description>\n<title-info>\n" + std::string(title_info) + "\n</title-info>\n";
  out += "<document-info><author><nickname>converter</nickname></author></document-info>\n";
  if (!publish_info.empty()) out += "<publish-info>" + std::string(publish_info) + "</publish-info>\n";
  out += "</description>\n<body><section><p>Text.</p></section></body>\n</FictionBook>\n";
  return out;
}

std::optional<std::size_t> counting_source::read_at(std::uint64_t offset, std::span<std::byte> out) {
  ++reads;
  // An offset past the end reads zero bytes rather than failing. `reads` counts every call,
  // including those that return nothing.
  if (offset > bytes_.size()) return std::size_t{0};
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  if (count > 0) std::memcpy(out.data(), bytes_.data() + offset, count);
  bytes_read += count;
  return count;
}

}  // namespace bookcull::test
