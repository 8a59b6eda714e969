// Makes a library of books with their real structures for the benchmark of
// -s: EPUBs (a zip with a container and a package document, stored or
// deflated, now and then one folder down), MOBIs and AZW3s with EXTH
// records, and PDFs with their Info object plain or in an object stream,
// each with its title, author and often an ISBN or ASIN inside.
//
//   make_books COUNT ROOT LIST
//
// Nine books in ten are distinct; the tenth is one of them again under
// another name, in another format: its title in traditional characters, its
// name in full-width letters, or its author written another way
// (《书名》作者：X against 书名 - X). Their metadata says the same as
// their names. The books lie in a library's tree: 书库/Author/Title/ for
// two in three, 下载/NNN/ (a hundred a folder) for the rest, and the other
// names in 下载/其他/NNN/. The files are as long as real books (64 KiB to
// 1 MiB), the bulk of them holes, so that the readers' reads at their ends
// and at their starts are as far apart as in real ones.
//
// Every book's path, relative to ROOT, goes to the file LIST, a line each.
// ROOT must not exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "book_makers.h"
#include "names.h"

namespace {

using bookcull::test::exth_record;
using bookcull::test::zip_member;

// A word of its own for every book, its number in these characters, which
// have a traditional form each, so that two titles differ only by it.
constexpr const char* kSimplifiedDigits[] = {"东", "书", "长", "门", "马", "风", "龙", "鱼", "鸟", "云"};
constexpr const char* kTraditionalDigits[] = {"東", "書", "長", "門", "馬", "風", "龍", "魚", "鳥", "雲"};

enum class format { epub, mobi, azw3, pdf };
constexpr format kFormats[] = {format::epub, format::pdf,  format::epub, format::mobi, format::azw3,
                               format::pdf,  format::epub, format::mobi, format::epub, format::pdf};
constexpr std::size_t kFormatCount = sizeof kFormats / sizeof *kFormats;

const char* extension_of(format kind) {
  switch (kind) {
    case format::epub: return "epub";
    case format::mobi: return "mobi";
    case format::azw3: return "azw3";
    default: return "pdf";
  }
}

std::string book_word(std::size_t book, bool traditional) {
  std::string word;
  do {
    word.insert(0, (traditional ? kTraditionalDigits : kSimplifiedDigits)[book % 10]);
    book /= 10;
  } while (book != 0);
  return word;
}

struct book {
  std::string title;
  std::string author;
  std::string isbn;  // empty: none
  std::string asin;  // empty: none
};

book make_book(std::size_t number, bool traditional) {
  book made;
  made.title = std::string(bench::kTitles[number % bench::kTitleCount]) + book_word(number, traditional);
  made.author = bench::kAuthors[(number / bench::kTitleCount) % bench::kAuthorCount];
  if (number % 3 == 0) {
    std::string digits = "978" + std::to_string(100000000 + number % 900000000);
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    made.isbn = digits + static_cast<char>('0' + (10 - sum % 10) % 10);
  }
  if (number % 5 == 1) {
    char asin[11];
    std::snprintf(asin, sizeof asin, "B0%08zu", number % 100000000);
    made.asin = asin;
  }
  return made;
}

// ASCII letters, digits and blanks in their full-width forms.
std::string full_width(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      out += "\u3000";
    } else if (byte > 0x20 && byte < 0x7F && std::isalnum(byte)) {
      const unsigned code = 0xFF00 + byte - 0x20;
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += c;
    }
  }
  return out;
}

// The file name without its extension, in one of three forms.
std::string file_name(const book& made, std::size_t form) {
  switch (form % 3) {
    case 0: return made.title + " - " + made.author;
    case 1: return "《" + made.title + "》作者：" + made.author;
    default: return "[" + made.author + "] " + made.title;
  }
}

// A PDF text string: UTF-16BE with its byte order mark, in hexadecimal.
std::string pdf_text(std::string_view utf8) {
  std::string hex = "<FEFF";
  char unit[5];
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    unsigned code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
      code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
    at += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      std::snprintf(unit, sizeof unit, "%04X", 0xD800 + (code >> 10));
      hex += unit;
      code = 0xDC00 + (code & 0x3FF);
    }
    std::snprintf(unit, sizeof unit, "%04X", code);
    hex += unit;
  }
  return hex + ">";
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

// The book's bytes, `length` long or a little longer; the bulk is zeros.
std::string book_bytes(const book& made, format kind, std::size_t number, std::size_t length) {
  switch (kind) {
    case format::epub: {
      std::string elements = "<dc:title>" + xml_escaped(made.title) + "</dc:title><dc:creator>" +
                             xml_escaped(made.author) + "</dc:creator><dc:language>zh</dc:language>";
      if (!made.isbn.empty()) elements += "<dc:identifier>urn:isbn:" + made.isbn + "</dc:identifier>";
      const bool deflated = number % 2 == 0;
      const std::string folder = number % 10 == 7 ? "epub/" : "";
      std::string chapter = "<html><body>";
      for (int paragraph = 0; paragraph < 40; ++paragraph) chapter += "<p>第一章 " + made.title + "</p>";
      chapter += "</body></html>";
      return bookcull::test::make_zip({
          {"mimetype", "application/epub+zip", false},
          {folder + "META-INF/container.xml", bookcull::test::container_document(folder + "content.opf"), deflated},
          {folder + "content.opf", bookcull::test::package_document(elements), deflated},
          {folder + "text/chapter1.xhtml", chapter, true},
          {folder + "images/cover.jpg", std::string(length, '\0'), false},
      });
    }
    case format::mobi:
    case format::azw3: {
      std::vector<exth_record> exth = {{503, made.title}, {100, made.author}};
      if (!made.isbn.empty()) exth.push_back({104, made.isbn});
      if (!made.asin.empty())
        exth.push_back({113, made.asin});
      else if (number % 4 == 0)
        exth.push_back({113, "6f1b2c3d-0a4e-4b5f-8c6d-7e8f9a0b1c2d"});
      std::string bytes = bookcull::test::make_mobi(made.title, exth, 65001, 4);
      bytes.resize(bytes.size() + length, '\0');  // the text records' bulk, after the last
      return bytes;
    }
    default: {
      const std::string info =
          "<< /Title " + pdf_text(made.title) + " /Author " + pdf_text(made.author) + " /Producer (Calibre) >>";
      // The Info object lies beyond the reach of the read of the end.
      const std::size_t padding = 80 << 10;
      return number % 2 == 0 ? bookcull::test::make_pdf(info, "", padding)
                             : bookcull::test::make_pdf_with_object_stream(info, padding);
    }
  }
}

// Writes `bytes` to `path`, leaving holes where 64 KiB blocks are zeros.
bool write_file(const std::string& path, const std::string& bytes) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) return false;
  constexpr std::size_t kBlock = 64 << 10;
  bool written = true;
  for (std::size_t at = 0; at < bytes.size() && written; at += kBlock) {
    const std::size_t length = std::min(kBlock, bytes.size() - at);
    const std::string_view block(bytes.data() + at, length);
    if (length == kBlock && block.find_first_not_of('\0') == std::string_view::npos) continue;
    written = ::pwrite(file, block.data(), length, static_cast<off_t>(at)) == static_cast<ssize_t>(length);
  }
  written = written && ::ftruncate(file, static_cast<off_t>(bytes.size())) == 0;
  return ::close(file) == 0 && written;
}

bool make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_books COUNT ROOT LIST\n");
    return 2;
  }
  const std::size_t count = std::strtoul(argv[1], nullptr, 10);
  const std::string root = argv[2];
  if (::mkdir(root.c_str(), 0755) != 0) {
    std::fprintf(stderr, "make_books: %s: %s\n", root.c_str(), std::strerror(errno));
    return 1;
  }
  std::FILE* list = std::fopen(argv[3], "w");
  if (!list) {
    std::fprintf(stderr, "make_books: %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  const std::size_t others = count / 10;
  const std::size_t distinct = count - others;
  for (std::size_t number = 0; number < count; ++number) {
    const bool other_name = number >= distinct;
    // An other name is of every ninth distinct book, in the next format.
    const std::size_t of = other_name ? (number - distinct) * 9 % distinct : number;
    const std::size_t kind_of_name = other_name ? (number - distinct) % 3 : 0;
    const book made = make_book(of, other_name && kind_of_name == 0);
    const format kind = kFormats[(of + (other_name ? 1 : 0)) % kFormatCount];
    std::string name = file_name(made, other_name && kind_of_name == 2 ? of + 1 : of);
    if (other_name && kind_of_name == 1) name = full_width(file_name(made, 0));
    std::string folder;
    if (other_name) {
      folder = "下载/其他/" + std::to_string((number - distinct) / 100);
    } else if (of % 3 != 2) {
      folder = std::string("书库/") + made.author + "/" + made.title;
    } else {
      folder = "下载/" + std::to_string(of / 100);
    }
    const std::string relative = folder + "/" + name + "." + extension_of(kind);
    const std::size_t length = (64 << 10) + (number * 7919 % 15) * (64 << 10);
    const std::string path = root + "/" + relative;
    if (!make_folders(path) || !write_file(path, book_bytes(made, kind, of, length))) {
      std::fprintf(stderr, "make_books: %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    std::fprintf(list, "%s\n", relative.c_str());
  }
  return std::fclose(list) == 0 ? 0 : 1;
}
