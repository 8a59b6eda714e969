// The fuzzers' seed corpus and every input that once made a parser fail,
// fed again to the parsers in the normal build, so that a regression shows
// without clang. The seeds are made by the tests' book makers; writing them
// again (BOOKCULL_WRITE_FUZZ_CORPUS=tests/fuzz_corpus) is done once, by hand.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_makers.h"
#include "books/metadata.h"
#include "fuzz/fuzz_parsers.h"

namespace bookcull::fuzz {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored, with no line-ending translation, so the parser sees
// exactly the input that was saved.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file in each parser's corpus folder is fed once, seeds and saved failures alike; return
// values are ignored, so only a crash or hang makes it fail.
TEST(FuzzReplay, EveryParserReplaysItsCorpus) {
  // The corpus root comes from the build as BOOKCULL_FUZZ_CORPUS, and each parser's name is its
  // folder under it.
  const fs::path corpus = BOOKCULL_FUZZ_CORPUS;
  for (const auto& parser : fuzz_parsers()) {
    SCOPED_TRACE(parser.name);
    const fs::path folder = corpus / parser.name;
    // A missing folder stops this parser's checks at once rather than passing with zero inputs.
    ASSERT_TRUE(fs::is_directory(folder));
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // With the parser trace above, any failure message names both the parser and the file that
      // was fed.
      SCOPED_TRACE(entry.path().filename().string());
      parser.feed(file_bytes(entry.path()));
      ++inputs;
    }
    // Three is the fewest seeds written for any parser: mobi, pdf and fb2 have three each,
    // zip_directory four and package_document five.
    EXPECT_GE(inputs, 3);
  }
}

// The seeds: small books of each kind, sound and hostile.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> seeds() {
  // One metadata block with non-ASCII title and author and an ISBN identifier, shared by all the
  // EPUB seeds.
  const std::string metadata =
      "<dc:title>三体</dc:title><dc:creator>刘慈欣</dc:creator><dc:identifier>urn:isbn:9787536692930</dc:identifier>";
  const std::string package = test::package_document(metadata);
  // The keys must match the fuzz_parsers() names exactly, since WriteSeedCorpus makes one folder
  // per key and the replay reads one folder per parser.
  return {
      {"zip_directory",
       {{"epub-deflated", test::make_epub(package)},
        {"epub-stored", test::make_epub(package, "", false)},
        {"epub-folder-down", test::make_epub(package, "epub/")},
        {"zip-one-entry", test::make_zip({{"a.txt", "hello hello hello"}})}}},
      {"package_document",
       {{"package", package},
        {"container", test::container_document("OEBPS/content.opf")},
        {"package-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><package><metadata><dc:title>Caf\xE9"
                         "</dc:title></metadata></package>"},
        {"package-gbk", "<?xml version=\"1.0\" encoding=\"GBK\"?><package><metadata><dc:title>\xc8\xfd\xcc\xe5"
                        "</dc:title></metadata></package>"},
        {"package-entity", "<!DOCTYPE p [<!ENTITY a \"b\">]><package><metadata><dc:title>&a;</dc:title>"
                           "</metadata></package>"}}},
      {"mobi",
       {{"mobi-exth",
         test::make_mobi("Name", {{503, "三体"}, {100, "刘慈欣"}, {104, "9787536692930"}, {113, "B00B7NPRY8"}}, 65001,
                         1)},
        {"mobi-1252", test::make_mobi("Caf\xE9", {}, 1252, 1)},
        {"mobi-uuid",
         test::make_mobi("Dune", {{100, "Frank Herbert"}, {113, "0f0e0d0c-0b0a-0908-0706-050403020100"}}, 65001, 1)}}},
      {"pdf",
       {{"pdf-plain", test::make_pdf("<< /Title (Dune \\(1965\\)\\101) /Author <FEFF52186148> >>")},
        {"pdf-object-stream", test::make_pdf_with_object_stream("<< /Title (T) /Author (A) >>")},
        {"pdf-encrypted", test::make_pdf("<< /Title (T) >>", "/Encrypt 9 0 R")}}},
      {"fb2",
       {{"fb2-utf8", test::make_fb2("UTF-8",
                                    "<author><first-name>A</first-name><last-name>B</last-name></author>"
                                    "<book-title>T</book-title>",
                                    "<isbn>9787536692930</isbn>")},
        {"fb2-1251", test::make_fb2("windows-1251", "<book-title>\xc2\xee\xe9\xed\xe0</book-title>")},
        {"fb2-nickname",
         test::make_fb2("UTF-8", "<author><nickname>N</nickname></author><book-title>T</book-title>")}}},
  };
}

// Skipped unless the environment variable is set, so a normal run never writes into the source
// tree.
TEST(FuzzReplay, WriteSeedCorpus) {
  const char* target = std::getenv("BOOKCULL_WRITE_FUZZ_CORPUS");
  if (target == nullptr) GTEST_SKIP() << "BOOKCULL_WRITE_FUZZ_CORPUS names no folder";
  for (const auto& [parser, inputs] : seeds()) {
    // Files already in the folder are left in place; only seeds of the same name are overwritten.
    fs::create_directories(fs::path(target) / parser);
    for (const auto& [name, bytes] : inputs) {
      // The stream is a temporary, so the file is written and closed within this statement; binary
      // mode keeps the non-UTF-8 seed bytes as they are.
      std::ofstream(fs::path(target) / parser / ("seed-" + name), std::ios::binary) << bytes;
    }
  }
}

}  // namespace
}  // namespace bookcull::fuzz
