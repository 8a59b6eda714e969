// Makes a synthetic e-book library of empty files for the benchmarks.
//
//   make_library unique COUNT ROOT
//   make_library dups   COUNT ROOT LIST LIST_ROOT
//
// `unique`: COUNT files, no two with the same base name.
// `dups`: COUNT files in threes: one book alone, one book in two formats.
// The lesser format of each pair lies in the same folder or in a sibling
// folder; those files are the ones bookcull deletes, and their paths, with
// ROOT replaced by LIST_ROOT, go to the file LIST, each followed by a NUL.
//
// Names look like real ones: blanks, Chinese characters, several dots.
// ROOT must not exist yet. About fifty files go into each folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "names.h"

namespace {

using bench::book_name;
using bench::kAuthors;
using bench::kAuthorCount;
using bench::kTitles;
using bench::kTitleCount;

// Formats of books that stand alone; and pairs of (kept, deleted) formats
// that rank the same way in both builds.
constexpr const char* kSingleFormats[] = {"epub", "mobi", "pdf", "azw3", "txt", "docx", "jpg", "cbz", "EPUB", "html"};
constexpr const char* kPairs[][2] = {
    {"epub", "pdf"}, {"mobi", "txt"}, {"azw3", "pdf"}, {"epub", "txt"}, {"pdf", "doc"}, {"EPUB", "html"},
};
constexpr std::size_t kSingleCount = sizeof kSingleFormats / sizeof *kSingleFormats;
constexpr std::size_t kPairCount = sizeof kPairs / sizeof *kPairs;

constexpr std::size_t kFilesPerFolder = 50;
constexpr std::size_t kFoldersPerShelf = 40;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_library: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + path);
}

void make_file(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("create " + path);
  close(fd);
}

// The folder for the file with number `file`, created on first use; its
// sibling copy when `sibling`.
std::string folder_for(const std::string& root, std::size_t file, bool sibling) {
  const std::size_t leaf = file / kFilesPerFolder;
  const std::size_t shelf = leaf / kFoldersPerShelf;
  std::string path = root + "/" + kAuthors[shelf % kAuthorCount] + " 书架 " + std::to_string(shelf);
  if (file % (kFilesPerFolder * kFoldersPerShelf) == 0) make_folder(path);
  path += "/";
  path += kTitles[leaf % kTitleCount];
  path += " 系列." + std::to_string(leaf);
  if (file % kFilesPerFolder == 0) make_folder(path);
  if (sibling) {
    path += " (副本)";
    make_folder(path);
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  const bool dups = kind == "dups";
  if (!(kind == "unique" && argc == 4) && !(dups && argc == 6)) {
    std::fprintf(stderr, "usage: make_library unique COUNT ROOT\n"
                         "       make_library dups COUNT ROOT LIST LIST_ROOT\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  const std::string root = argv[3];
  if (mkdir(root.c_str(), 0755) != 0) fail("mkdir " + root);

  std::FILE* list = nullptr;
  std::string list_root;
  if (dups) {
    list = std::fopen(argv[4], "wb");
    if (list == nullptr) fail(std::string("open ") + argv[4]);
    list_root = argv[5];
  }

  for (std::size_t file = 0; file < count; ++file) {
    if (!dups) {
      const std::string folder = folder_for(root, file, false);
      make_file(folder + "/" + book_name(file) + "." + kSingleFormats[file % kSingleCount]);
      continue;
    }
    // Threes: a book alone, then one book twice.
    const std::size_t three = file / 3;
    const std::size_t book = 2 * three + (file % 3 == 0 ? 0 : 1);
    const auto& pair = kPairs[three % kPairCount];
    switch (file % 3) {
      case 0:
        make_file(folder_for(root, file, false) + "/" + book_name(book) + "." + kSingleFormats[three % kSingleCount]);
        break;
      case 1:
        make_file(folder_for(root, file, false) + "/" + book_name(book) + "." + pair[0]);
        break;
      default: {
        // Every other pair keeps its second copy in a sibling folder.
        const std::string path = folder_for(root, file, three % 2 == 1) + "/" + book_name(book) + "." + pair[1];
        make_file(path);
        const std::string listed = list_root + path.substr(root.size());
        std::fwrite(listed.data(), 1, listed.size() + 1, list);  // with its NUL
      }
    }
  }
  if (list != nullptr && std::fclose(list) != 0) fail("write list");
  return 0;
}
