// What books say of themselves, read from books made here with their real
// structures: every field of each format, the sloppy books real
// collections hold, hostile ones (which must come back unreadable, quickly
// and without reading out of bounds), and how many reads each format costs.
#include "books/metadata.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_makers.h"
#include "books/pdf.h"

namespace bookcull::books {
namespace {

using test::counting_source;
using strings = std::vector<std::string>;

// UTF-16 little-endian with a byte order mark, from ASCII and BMP text given in UTF-8.
std::string utf16le(std::string_view utf8) {
  // Starts with the byte order mark FF FE, which marks UTF-16 little-endian.
  std::string out = "\xFF\xFE";
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    char32_t code = byte;
    std::size_t length = 1;
    // Only one-, two- and three-byte UTF-8 sequences are decoded, which covers every character up
    // to U+FFFF; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (byte >= 0xE0) {
      code = (byte & 0x0Fu) << 12 | (utf8[at + 1] & 0x3Fu) << 6 | (utf8[at + 2] & 0x3Fu);
      length = 3;
    } else if (byte >= 0xC0) {
      code = (byte & 0x1Fu) << 6 | (utf8[at + 1] & 0x3Fu);
      length = 2;
    }
    // Low byte first, so 0xE9 is written as E9 00.
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
    at += length;
  }
  return out;
}

// Title, two creators, two identifiers and a language; the EPUB cases expect the title, both
// authors in order and both identifiers, and nothing from the language.
const std::string kEpubMetadata = "<dc:title>三体</dc:title>\n"
                                  "    <dc:creator id=\"a\">刘慈欣</dc:creator>\n"
                                  "    <dc:creator>Ken Liu</dc:creator>\n"
                                  "    <dc:identifier id=\"id\">urn:isbn:9787536692930</dc:identifier>\n"
                                  "    <dc:identifier>urn:uuid:0f0e0d0c-0b0a-0908-0706-050403020100</dc:identifier>\n"
                                  "    <dc:language>zh</dc:language>";

// One well-formed book: its bytes and the extension it is read under, what read_metadata must
// return, and most_reads, the most reads of the source it may cost.
struct sound_case {
  const char* what;
  std::string bytes;
  const char* extension;
  metadata_status status;
  fact_source source;
  std::string title;
  strings authors;
  strings identifiers;
  int most_reads;
};

std::vector<sound_case> sound_books() {
  // The same text goes into the MOBI's record 113 and into the expected identifiers.
  const std::string mobi_exth_uuid = "0f0e0d0c-0b0a-0908-0706-050403020100";
  const std::string padding(300 << 10, 'x');
  // A MOBI's record 503 gives the title in place of the full name; without it, as in the AZW3
  // case, the full name is the title. Records 100 are authors in order; 104 and 113 are
  // identifiers. The azw3 extension reports fact_source azw3, while azw and prc report mobi. EPUBs
  // may cost 3 reads, MOBIs 2, PDFs 3 and FB2s 1; a txt has no reader and costs none.
  return {
      {"EPUB, deflated",
       test::make_epub(test::package_document(kEpubMetadata)),
       "epub",
       metadata_status::read,
       fact_source::epub,
       "三体",
       {"刘慈欣", "Ken Liu"},
       {"urn:isbn:9787536692930", "urn:uuid:0f0e0d0c-0b0a-0908-0706-050403020100"},
       3},
      {"EPUB, stored, as kepub",
       test::make_epub(test::package_document(kEpubMetadata), "", false),
       "kepub",
       metadata_status::read,
       fact_source::epub,
       "三体",
       {"刘慈欣", "Ken Liu"},
       {"urn:isbn:9787536692930", "urn:uuid:0f0e0d0c-0b0a-0908-0706-050403020100"},
       3},
      {"EPUB whose container sits a folder down",
       test::make_epub(test::package_document(kEpubMetadata), "epub/"),
       "epub",
       metadata_status::read,
       fact_source::epub,
       "三体",
       {"刘慈欣", "Ken Liu"},
       {"urn:isbn:9787536692930", "urn:uuid:0f0e0d0c-0b0a-0908-0706-050403020100"},
       3},
      {"EPUB, package document in UTF-16",
       test::make_epub(utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<package><metadata>"
                               "<dc:title>活着</dc:title><dc:creator>余华</dc:creator></metadata></package>")),
       "epub",
       metadata_status::read,
       fact_source::epub,
       "活着",
       {"余华"},
       {},
       3},
      {"EPUB, package document in Windows 1252",
       test::make_epub("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<package><metadata>"
                       "<dc:title>Caf\xE9 \x93Noir\x94</dc:title></metadata></package>"),
       "epub",
       metadata_status::read,
       fact_source::epub,
       "Café “Noir”",
       {},
       {},
       3},
      {"EPUB, package document declared GBK",
       test::make_epub(
           "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<package><metadata><dc:title>\xc8\xfd\xcc\xe5</dc:title>"
           "<dc:creator>\xc1\xf5\xb4\xc8\xd0\xc0</dc:creator></metadata></package>"),
       "epub",
       metadata_status::read,
       fact_source::epub,
       "三体",
       {"刘慈欣"},
       {},
       3},
      {"FB2 declared GB2312, a trail byte in the ASCII range",
       test::make_fb2("gb2312", "<book-title>\x81\x40</book-title>"),
       "fb2",
       metadata_status::read,
       fact_source::fb2,
       "丂",
       {},
       {},
       1},
      {"EPUB whose metadata is empty",
       test::make_epub(test::package_document("")),
       "epub",
       metadata_status::absent,
       fact_source::epub,
       "",
       {},
       {},
       3},
      {"MOBI with EXTH: title, two authors, ISBN, a UUID in 113",
       test::make_mobi(
           "Santi full name",
           {{100, "刘慈欣"}, {503, "三体"}, {100, "Ken Liu"}, {104, "9787536692930"}, {113, mobi_exth_uuid}}),
       "mobi",
       metadata_status::read,
       fact_source::mobi,
       "三体",
       {"刘慈欣", "Ken Liu"},
       {"9787536692930", mobi_exth_uuid},
       2},
      {"AZW3 with an ASIN and no updated title: the full name",
       test::make_mobi("Dune", {{100, "Frank Herbert"}, {113, "B00B7NPRY8"}}),
       "azw3",
       metadata_status::read,
       fact_source::azw3,
       "Dune",
       {"Frank Herbert"},
       {"B00B7NPRY8"},
       2},
      {"MOBI in Windows 1252, no EXTH",
       test::make_mobi("Caf\xE9 Society", {}, 1252),
       "prc",
       metadata_status::read,
       fact_source::mobi,
       "Café Society",
       {},
       {},
       2},
      {"MOBI whose first record lies beyond the first read",
       test::make_mobi("Far", {{503, "远方"}}, 65001, 9000),
       "azw",
       metadata_status::read,
       fact_source::mobi,
       "远方",
       {},
       {},
       2},
      {"PDF, plain Info: escapes, octal, UTF-16BE hex",
       test::make_pdf("<< /Title (Dune \\(1965\\)\\t\\101\\n) /Author <FEFF5218 6148 6B23> /Producer (x) >>"),
       "pdf",
       metadata_status::read,
       fact_source::pdf,
       "Dune (1965)\tA",
       {"刘慈欣"},
       {},
       3},
      {"PDF, plain Info far from its end",
       test::make_pdf("<< /Title (\xEF\xBB\xBF三体) /Author (Liu \x8D Cixin) >>", "", 300 << 10),
       "pdf",
       metadata_status::read,
       fact_source::pdf,
       "三体",
       {"Liu “ Cixin"},
       {},
       3},
      {"PDF, Info in an object stream behind a cross-reference stream",
       test::make_pdf_with_object_stream("<< /Title <FEFF6D3B 7740> /Author (Yu Hua) >>"),
       "pdf",
       metadata_status::read,
       fact_source::pdf,
       "活着",
       {"Yu Hua"},
       {},
       3},
      {"PDF, the object stream far from the end",
       test::make_pdf_with_object_stream("<< /Title (Far) >>", 300 << 10),
       "pdf",
       metadata_status::read,
       fact_source::pdf,
       "Far",
       {},
       {},
       3},
      {"PDF whose Info has neither title nor author",
       test::make_pdf("<< /Producer (Word) >>"),
       "pdf",
       metadata_status::absent,
       fact_source::pdf,
       "",
       {},
       {},
       3},
      {"FB2 in UTF-8: names, a nickname, the ISBN",
       test::make_fb2("UTF-8",
                      "<genre>sf</genre><author><first-name>慈欣</first-name><last-name>刘</last-name></author>"
                      "<author><nickname>Ken</nickname></author><book-title> 三体 </book-title>",
                      "<isbn>978-7-5366-9293-0</isbn>"),
       "fb2",
       metadata_status::read,
       fact_source::fb2,
       "三体",
       {"慈欣 刘", "Ken"},
       {"978-7-5366-9293-0"},
       1},
      {"FB2 in Windows 1251",
       test::make_fb2("windows-1251",
                      "<author><first-name>\xcb\xe5\xe2</first-name><middle-name>\xcd\xe8\xea\xee\xeb\xe0\xe5\xe2\xe8"
                      "\xf7</middle-name><last-name>\xd2\xee\xeb\xf1\xf2\xee\xe9</last-name></author>"
                      "<book-title>\xc2\xee\xe9\xed\xe0 \xe8 \xec\xe8\xf0</book-title>"),
       "fb2",
       metadata_status::read,
       fact_source::fb2,
       "Война и мир",
       {"Лев Николаевич Толстой"},
       {},
       1},
      {"a format with no reader", "plain text", "txt", metadata_status::absent, fact_source::epub, "", {}, {}, 0},
  };
}

// An EPUB with so many files that its directory lies before the end that
// is read first: one read more.
TEST(Metadata, ALongDirectoryCostsOneReadMore) {
  // A stored mimetype first, then the container naming the package, then the package itself.
  std::vector<test::zip_member> members = {
      {"mimetype", "application/epub+zip", false},
      {"META-INF/container.xml", test::container_document("OEBPS/content.opf")},
      {"OEBPS/content.opf", test::package_document(kEpubMetadata)},
  };
  // 2000 more members lengthen the central directory until it starts before the bytes that the
  // first read from the end covers.
  for (int i = 0; i < 2000; ++i) members.push_back({"OEBPS/text/chapter-" + std::to_string(i) + ".xhtml", "x", false});
  counting_source file(test::make_zip(members));
  const auto result = read_metadata(file, "epub");
  EXPECT_EQ(result.status, metadata_status::read);
  EXPECT_EQ(result.metadata.title, "三体");
  // One read more than the 3 a plain EPUB needs.
  EXPECT_EQ(file.reads, 4);
}

// An archive's comment may run to 65,535 bytes after its end record: one
// that reaches past the end read first costs the longest end, and the
// directory when that end does not hold it.
TEST(Metadata, AnArchiveCommentOfAnyLengthIsPassedOver) {
  const std::string book = test::make_epub(test::package_document(kEpubMetadata));
  // Returns how many reads it takes to read the book once its end record claims a comment of the
  // given length and that many bytes follow.
  const auto reads_with_comment = [&book](std::size_t comment) {
    std::string bytes = book;
    // The comment's length is the end record's last field.
    bytes[bytes.size() - 2] = static_cast<char>(comment & 0xFF);
    bytes[bytes.size() - 1] = static_cast<char>(comment >> 8);
    bytes += std::string(comment, 'c');
    counting_source file(bytes);
    const auto result = read_metadata(file, "epub");
    EXPECT_EQ(result.status, metadata_status::read) << comment;
    EXPECT_EQ(result.metadata.title, "三体") << comment;
    return file.reads;
  };
  const int plain = reads_with_comment(0);
  EXPECT_EQ(reads_with_comment(100), plain);
  // 16000 bytes of comment still fit in the first read from the end and 20000 do not, so that
  // read's length lies between the two.
  EXPECT_EQ(reads_with_comment(16000), plain);
  EXPECT_EQ(reads_with_comment(20000), plain + 1);
  EXPECT_EQ(reads_with_comment(65535), plain + 2);
}

TEST(Metadata, EachFormatsFieldsAreReadInAFewReads) {
  for (const auto& book : sound_books()) {
    // Adds the case's description to every failure in this loop body.
    SCOPED_TRACE(book.what);
    counting_source file(book.bytes);
    const auto result = read_metadata(file, book.extension);
    EXPECT_EQ(result.status, book.status);
    // most_reads is a ceiling, not an exact count.
    EXPECT_LE(file.reads, book.most_reads);
    // Fields are compared only for books that were read; for the others only the status and the
    // reads are checked.
    if (book.status != metadata_status::read) continue;
    EXPECT_EQ(result.metadata.source, book.source);
    EXPECT_EQ(result.metadata.title, book.title);
    EXPECT_EQ(result.metadata.authors, book.authors);
    EXPECT_EQ(result.metadata.identifier_texts, book.identifiers);
  }
}

// ---- hostile books -------------------------------------------------------

std::string replaced(std::string bytes, std::string_view what, std::string_view with) {
  // Replaces the first occurrence only; a missing pattern fails the test and returns the bytes
  // unchanged.
  const auto at = bytes.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) bytes.replace(at, what.size(), with);
  return bytes;
}

// The bytes with the little-endian number at `at` (counted from the last
// occurrence of `signature`) set to `value`.
std::string patched(std::string bytes, std::string_view signature, std::size_t at, std::uint32_t value,
                    std::size_t width = 4) {
  // rfind takes the last match, so the end record at the tail is patched even if the same
  // signature also occurs earlier in the data.
  const auto found = bytes.rfind(signature);
  EXPECT_NE(found, std::string::npos);
  // Writes width bytes, low first: the Zip64 case writes 0xFFFF with width 2 as FF FF into the
  // bytes 10 and 11 past the end record's signature.
  for (std::size_t i = 0; i < width; ++i) bytes[found + at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string epub_with_container(const std::string& container) {
  // The package sits at the top of the archive, so only the container decides whether it is found.
  return test::make_zip({{"mimetype", "application/epub+zip", false},
                         {"META-INF/container.xml", container},
                         {"content.opf", test::package_document(kEpubMetadata)}});
}

std::string billion_laughs() {
  // Each entity from l1 to l9 holds ten references to the one below, so l9 expands to 10^9 copies
  // of "ha", two billion bytes.
  std::string document = "<?xml version=\"1.0\"?>\n<!DOCTYPE package [\n<!ENTITY l0 \"ha\">\n";
  for (int i = 1; i < 10; ++i) {
    document += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) document += "&l" + std::to_string(i - 1) + ";";
    document += "\">\n";
  }
  return document + "]>\n<package><metadata><dc:title>&l9;</dc:title></metadata></package>";
}

std::string deeply_nested(int depth) {
  std::string document = "<package><metadata>";
  // depth opening tags before the title and as many closing tags after it, so the document stays
  // well-formed at any depth.
  for (int i = 0; i < depth; ++i) document += "<a>";
  document += "<dc:title>deep</dc:title>";
  for (int i = 0; i < depth; ++i) document += "</a>";
  return document + "</metadata></package>";
}

// Writes value most significant byte first, e.g. 10 as 00 00 00 0A; the MOBI cases use it at
// offsets 78 and 86.
std::string big_endian_at(std::string bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return bytes;
}

struct hostile_case {
  const char* what;
  std::string bytes;
  const char* extension;
  // Every hostile book must come back unreadable unless its case says otherwise; only the
  // self-referring PDF expects absent, because its /Info entry has been replaced.
  metadata_status status = metadata_status::unreadable;
};

std::vector<hostile_case> hostile_books() {
  const std::string epub = test::make_epub(test::package_document(kEpubMetadata));
  const std::string mobi = test::make_mobi("Name", {{503, "Title"}, {100, "Author"}});
  const std::string pdf = test::make_pdf("<< /Title (T) >>");
  // 16 MiB of spaces, which compress to very little; the book must still come back unreadable
  // within the time and read bounds below.
  const std::string endless(16 << 20, ' ');
  // The first central record names the mimetype; the second the container.
  const auto second_record = [&](std::string bytes, std::size_t at, std::uint32_t value) {
    const auto first = bytes.find("PK\x01\x02");
    // The second record is searched from just past the first signature's 4 bytes.
    const auto second = bytes.find("PK\x01\x02", first + 4);
    // Little-endian, low byte first, at offset at within that record.
    for (std::size_t i = 0; i < 4; ++i) bytes[second + at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  // In the Info-outside case, 9 skips "xref\n0 5\n" and 80 skips four 20-byte cross-reference
  // entries, reaching object 4's entry, which holds the Info object. Its 10-digit offset is
  // replaced, so the tail resumes at 9 + 80 + 10 = 99. The self-referring case swaps /Info 4 0 R
  // for a /Prev pointing at its own section.
  return {
      {"EPUB cut in half", epub.substr(0, epub.size() / 2), "epub"},
      {"EPUB missing its last byte", epub.substr(0, epub.size() - 1), "epub"},
      {"zip whose directory count asks for Zip64", patched(epub, "PK\x05\x06", 10, 0xFFFF, 2), "epub"},
      {"zip whose directory runs past its end record", patched(epub, "PK\x05\x06", 12, 0x7FFFFFFF), "epub"},
      {"container declared 4 GB long", second_record(epub, 24, 0xFFFFFFF0), "epub"},
      {"container packed 4 GB long", second_record(epub, 20, 0xFFFFFFF0), "epub"},
      {"container whose local header lies outside the file", second_record(epub, 42, 0x7FFFFFF0), "epub"},
      {"container whose local header lies in the directory",
       second_record(epub, 42, static_cast<std::uint32_t>(epub.rfind("PK\x01\x02"))), "epub"},
      {"container encrypted", second_record(epub, 8, 0x0001), "epub"},
      {"container with a wrong checksum", second_record(epub, 16, 0x12345678), "epub"},
      {"container that inflates without end (declared small)", test::make_zip({{"META-INF/container.xml", endless}}),
       "epub"},
      {"package document with a billion laughs", test::make_epub(billion_laughs()), "epub"},
      {"package document with an external entity",
       test::make_epub("<!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><package><metadata>"
                       "<dc:title>&x;</dc:title></metadata></package>"),
       "epub"},
      {"package document nested 100000 deep", test::make_epub(deeply_nested(100000)), "epub"},
      {"package document in GB18030 with a four-byte sequence",
       test::make_epub("<?xml version=\"1.0\" encoding=\"GB18030\"?><package><metadata><dc:title>\x81\x30\x81\x30"
                       "</dc:title></metadata></package>"),
       "epub"},
      {"package document in GBK with a byte pair GBK leaves empty",
       test::make_epub("<?xml version=\"1.0\" encoding=\"GBK\"?><package><metadata><dc:title>\xa2\xa0"
                       "</dc:title></metadata></package>"),
       "epub"},
      {"package document in an encoding no one reads",
       test::make_epub("<?xml version=\"1.0\" encoding=\"Big5\"?><package/>"), "epub"},
      {"container naming no package", epub_with_container("<container><rootfiles/></container>"), "epub"},
      {"container naming a missing package", epub_with_container(test::container_document("nowhere.opf")), "epub"},
      {"MOBI whose EXTH record is longer than its block",
       replaced(mobi, std::string("\0\0\0\x0d", 4) + "Title", std::string("\xFF\xFF\xFF\xF0", 4) + "Title"), "mobi"},
      {"MOBI whose EXTH record is shorter than its header",
       replaced(mobi, std::string("\0\0\0\x0d", 4) + "Title", std::string("\0\0\0\x04", 4) + "Title"), "mobi"},
      {"MOBI whose EXTH header is longer than the record",
       replaced(mobi, "EXTH", std::string("EXTH\x7F\xFF\xFF\xFF", 8)), "mobi"},
      {"MOBI whose first record lies outside the file", big_endian_at(mobi, 78, 0x7FFFFFF0), "mobi"},
      {"MOBI whose first record ends before it starts", big_endian_at(mobi, 86, 10), "mobi"},
      {"MOBI cut inside its header", mobi.substr(0, 100), "mobi"},
      {"PDF whose cross-reference lies outside the file", replaced(pdf, "startxref\n", "startxref\n9999999"), "pdf"},
      {"PDF whose Info entry points outside the file",
       pdf.substr(0, pdf.find("xref\n0 5\n") + 9 + 80) + "9999999999" + pdf.substr(pdf.find("xref\n0 5\n") + 99),
       "pdf"},
      {"PDF encrypted", test::make_pdf("<< /Title (T) >>", "/Encrypt 9 0 R"), "pdf"},
      {"PDF whose object stream lies inside itself", test::make_pdf_with_object_stream("<< /Title (T) >>", 0, true),
       "pdf"},
      {"PDF whose previous section is itself",
       replaced(test::make_pdf("<< /Title (T) >>"), "/Info 4 0 R",
                "/Prev " + std::to_string(pdf.find("xref\n0 5")) + "   "),
       "pdf", metadata_status::absent},
      {"PDF whose Info dictionary never closes",
       replaced(pdf, "<< /Title (T) >>", "<< /Title (T) " + std::string(20, '[')), "pdf"},
      {"FB2 with an entity", "<!DOCTYPE FictionBook [<!ENTITY a \"b\">]><FictionBook/>", "fb2"},
      {"FB2 whose description runs past what is read",
       test::make_fb2("UTF-8", "<book-title>T</book-title><annotation>" + std::string(300 << 10, 'x')), "fb2"},
      {"FB2 cut off", test::make_fb2("UTF-8", "<book-title>T</book-title>").substr(0, 150), "fb2"},
  };
}

TEST(Metadata, HostileBooksAreUnreadableQuicklyAndWithinBounds) {
  for (const auto& book : hostile_books()) {
    SCOPED_TRACE(book.what);
    counting_source file(book.bytes);
    // A steady clock, so a change of wall-clock time cannot distort the measured time.
    const auto started = std::chrono::steady_clock::now();
    const auto result = read_metadata(file, book.extension);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.status, book.status);
    // Each case must finish within a second, in at most 12 reads and 4 MiB read from the source,
    // however large its fields claim to be.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_LE(file.reads, 12);
    EXPECT_LE(file.bytes_read, std::uint64_t{4} << 20);
  }
}

TEST(Metadata, PdfStringsAreDecoded) {
  // \101 is octal 65, A; \60 is 0; \0601 takes only three octal digits, 060, and leaves the 1,
  // giving A001. An odd number of hex digits pads the last with 0, so <414> is 41 40, A@. A lone
  // high surrogate after FEFF becomes U+FFFD. A backslash before a line break drops both, an
  // unknown escape such as \q keeps just the letter, and an unclosed string or a non-hex digit
  // gives empty text.
  const struct {
    const char* written;
    std::string text;
  } cases[] = {
      {"(plain)", "plain"},
      {"(nested (parentheses) kept)", "nested (parentheses) kept"},
      {"(a\\\nb)", "ab"},
      {"(\\101\\60\\0601)", "A001"},
      {"(\\q)", "q"},
      {"<48 65 6c6C 6f>", "Hello"},
      {"<414>", "A@"},
      {"<FEFFD83DDE00>", "😀"},
      {"<FEFFD83D>", "\xEF\xBF\xBD"},
      {"(\xEF\xBB\xBF\xE4\xB8\x89)", "三"},
      {"(\x18\x80\x93\xA0)", "˘•ﬁ€"},
      {"(unclosed", ""},
      {"<4G>", ""},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.written);
    // pdf_string_text takes the string as written, with its delimiters.
    EXPECT_EQ(pdf_string_text(example.written), example.text);
  }
}

}  // namespace
}  // namespace bookcull::books
