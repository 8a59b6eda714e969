// -s reads books on the pool's threads, their folders opened ahead on them
// too: what it finds and says must be what the caller's thread alone finds
// and says, whatever the threads, the delays, and a folder replaced since
// the scan.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "book_makers.h"
#include "books/metadata.h"
#include "books/similar.h"
#include "books/title_key.h"
#include "folders.h"
#include "platform/posix/posix.h"
#include "recording_platform.h"
#include "scan.h"
#include "similar_stage.h"
#include "temp_dir.h"
#include "util/work_pool.h"

namespace bookcull {
namespace {

using namespace test;

std::vector<books::similar_set> sets_of(const books::book_keys& keys, std::span<const std::uint32_t> usual) {
  return books::find_similar_sets(keys, usual);
}

const book_rules kRules{books::fold_file_name, books::read_metadata, books::fold_metadata, books::identifiers_of,
                        sets_of};

// Books of each format under a few folders, some damaged.
void make_books(std::mt19937& random, const std::string& root) {
  const int folders = 1 + static_cast<int>(random() % 40);
  for (int f = 0; f < folders; ++f) {
    const std::string folder = root + "/作者" + std::to_string(f % 9) + (f >= 9 ? "/书" + std::to_string(f) : "");
    make_folder(folder);
    const int books = static_cast<int>(random() % 6);
    for (int k = 0; k < books; ++k) {
      const std::string title = "书名" + std::to_string(random() % 20);
      const std::string name = folder + "/" + title + " - 某" + std::to_string(k);
      switch (random() % 4) {
        case 0:
          write_file(name + ".epub",
                     make_epub(package_document("<dc:title>" + title + "</dc:title><dc:creator>某人</dc:creator>")));
          break;
        case 1: write_file(name + ".mobi", make_mobi(title, {{100, "某人"}, {503, title}})); break;
        case 2: write_file(name + ".pdf", make_pdf("<< /Title (" + std::to_string(k) + ") >>")); break;
        default: write_file(name + ".epub", "PK not a zip at all"); break;
      }
    }
  }
}

// What reading the books of `root` found and said, as text.
std::vector<std::string> read_in(const std::string& root, std::size_t threads, std::chrono::microseconds delay_at_most,
                                 bool replace_a_folder) {
  posix_platform real;
  paced_file_system os(
      real, [delay_at_most] { wait_up_to(delay_at_most); }, [delay_at_most] { wait_up_to(delay_at_most); });
  recording_console said;
  library files;
  EXPECT_TRUE(scan_whole(os, said, files, root));
  if (replace_a_folder) {
    // The same name and the same books, but another folder than the one listed.
    std::filesystem::rename(root + "/作者0", root + "/作者0-old");
    std::filesystem::copy(root + "/作者0-old", root + "/作者0", std::filesystem::copy_options::recursive);
  }
  work_pool pool(threads);
  while (pool.grow()) {
  }
  std::vector<std::uint32_t> books;
  for (std::uint32_t e = 0; e < files.entries.size(); ++e) books.push_back(e);
  std::vector<books::book_facts> facts;
  {
    folder_cache folders(os, said, files.folders);
    facts = read_book_facts(os, said, folders, pool, files, books, kRules);
  }
  std::vector<std::string> found = said.lines;
  for (std::size_t b = 0; b < books.size(); ++b) {
    const books::book_facts& fact = facts[b];
    found.push_back(path_of(files, files.entries[books[b]]) + ": " + fact.from_name.title_key + " / " +
                    (fact.from_metadata ? fact.from_metadata->title_key : "-") + " / " + fact.identifiers.isbn13 +
                    (fact.metadata_unreadable ? " unreadable" : ""));
  }
  return found;
}

TEST(SimilarThreads, ThePoolReadsAndSaysWhatOneThreadDoes) {
  struct way {
    const char* name;
    std::size_t threads;
    std::chrono::microseconds delay_at_most;
  };
  using std::chrono::microseconds;
  const way ways[] = {
      {"two threads", 1, microseconds(0)},
      {"many threads", 8, microseconds(0)},
      {"many threads, random delays", 8, microseconds(300)},
  };
  std::mt19937 random(20261218);
  for (int round = 0; round < 12; ++round) {
    temp_dir dir;
    const std::string root = dir / "lib";
    make_books(random, root);
    make_folder(root + "/作者0");
    write_file(root + "/作者0/三体.epub", make_epub(package_document("<dc:title>三体</dc:title>")));
    // A book at the top, so that every other folder may be opened ahead.
    write_file(root + "/Dune.epub", make_epub(package_document("<dc:title>Dune</dc:title>")));
    for (const bool replaced : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (replaced ? ", a folder replaced" : ""));
      // Each run on a copy of its own, so that a folder can be replaced in each.
      const auto read_a_copy = [&](std::size_t threads, std::chrono::microseconds delay_at_most) {
        temp_dir copy;
        std::filesystem::copy(root, copy / "lib", std::filesystem::copy_options::recursive);
        std::vector<std::string> found = read_in(copy / "lib", threads, delay_at_most, replaced);
        for (std::string& line : found) {
          if (const auto at = line.find(copy / "lib"); at != std::string::npos) {
            line.replace(at, (copy / "lib").size(), "LIB");
          }
        }
        return found;
      };
      const std::vector<std::string> alone = read_a_copy(0, microseconds(0));
      for (const way& w : ways) EXPECT_EQ(read_a_copy(w.threads, w.delay_at_most), alone) << w.name;
      if (!replaced) continue;
      // The replaced folder is said once, and its books are known by their
      // names alone.
      EXPECT_EQ(
          std::count_if(alone.begin(), alone.end(), [](const std::string& line) { return line.starts_with("err "); }),
          1);
      EXPECT_NE(std::find(alone.begin(), alone.end(), "LIB/作者0/三体.epub: 三体 / - /  unreadable"), alone.end());
    }
  }
}

}  // namespace
}  // namespace bookcull
