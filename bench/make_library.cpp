// Makes a synthetic e-book library of empty files for the benchmarks.
//
//   make_library SHAPE COUNT ROOT
//   make_library dups COUNT ROOT LIST LIST_ROOT [PER_FOLDER]
//
// SHAPE is one of three trees of COUNT files in which no two files share a
// base name, so that bookcull finds no duplicate:
//
//   flat     100 files a folder, in folders two levels below ROOT, a hundred
//            to a shelf: ROOT/shelf/folder/file;
//   deep     10 files in every folder, four sub-folders to a folder, at least
//            eight levels deep, filled depth first;
//   library  a library manager's layout: ROOT/Author/Title/ with three files,
//            the book, its cover and its metadata ("<book>.epub",
//            "<book> cover.jpg", "<book> metadata.opf": a shared
//            "cover.jpg" or "<book>.opf" would make duplicates), one to nine
//            titles an author.
//
// `dups`: COUNT files in threes: one book alone, one book in two formats,
// PER_FOLDER (50 unless given) files a folder in two levels. The lesser
// format of each pair lies in the same folder or in a sibling folder; those
// files are the ones bookcull deletes, and their paths, with ROOT replaced
// by LIST_ROOT, go to the file LIST, each followed by a NUL. Nearly every
// folder gets a sibling, so the tree has about 2 * COUNT / PER_FOLDER
// folders, plus one a shelf of 40: at 1M and 50 a folder, 40,500; more
// than a process may keep open where the open-file limit is 20,000 (a
// larger PER_FOLDER makes fewer).
//
// Names look like real ones: blanks, Chinese characters, several dots.
// ROOT must not exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_library: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A folder of the library being made, open, with its path. Files and
// sub-folders are made relative to it, so that a deep tree costs no longer
// path walks than a flat one.
class folder {
 public:
  folder() = default;
  folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  folder(const folder&) = delete;
  folder& operator=(const folder&) = delete;
  folder(folder&& other) noexcept { *this = std::move(other); }
  folder& operator=(folder&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    return *this;
  }
  ~folder() {
    if (fd_ >= 0) close(fd_);
  }

  // The root, which must not exist yet.
  static folder make_root(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
    return folder(open_folder(AT_FDCWD, path, path), path);
  }

  folder make_sub(const std::string& name) const {
    const std::string path = path_ + "/" + name;
    if (mkdirat(fd_, name.c_str(), 0755) != 0) fail("mkdir " + path);
    return folder(open_folder(fd_, name, path), path);
  }

  void make_file(const std::string& name) const {
    const int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("create " + path_ + "/" + name);
    close(fd);
  }

  const std::string& path() const { return path_; }

 private:
  static int open_folder(int parent, const std::string& name, const std::string& path) {
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open " + path);
    return fd;
  }

  int fd_ = -1;
  std::string path_;
};

// A book file of the flat and deep trees: unique base name, varied format.
std::string single_book(std::size_t book) { return book_name(book) + "." + kSingleFormats[book % kSingleCount]; }

void make_flat(const folder& root, std::size_t count) {
  constexpr std::size_t kFilesPerFolder = 100;
  constexpr std::size_t kFoldersPerShelf = 100;
  folder shelf, leaf;
  for (std::size_t file = 0; file < count; ++file) {
    const std::size_t leaf_number = file / kFilesPerFolder;
    const std::size_t shelf_number = leaf_number / kFoldersPerShelf;
    if (file % (kFilesPerFolder * kFoldersPerShelf) == 0) {
      shelf =
          root.make_sub(std::string(kAuthors[shelf_number % kAuthorCount]) + " 书架 " + std::to_string(shelf_number));
    }
    if (file % kFilesPerFolder == 0) {
      leaf = shelf.make_sub(std::string(kTitles[leaf_number % kTitleCount]) + " 系列." + std::to_string(leaf_number));
    }
    leaf.make_file(single_book(file));
  }
}

// The deep tree: every folder gets its files, then its sub-folders, each
// filled before the next (depth first), until `count` files are made.
class deep_maker {
 public:
  static constexpr std::size_t kFilesPerFolder = 10;
  static constexpr std::size_t kSubfolders = 4;
  static constexpr std::size_t kLeastDepth = 8;

  explicit deep_maker(std::size_t count) : count_(count) {
    // Deep enough that the tree holds every file: levels 1..depth_ below
    // the root, kSubfolders^level folders on each.
    std::size_t folders = 0, on_level = 1;
    for (depth_ = 0; depth_ < kLeastDepth || folders * kFilesPerFolder < count; ++depth_) {
      on_level *= kSubfolders;
      folders += on_level;
    }
  }

  void make(const folder& root) { fill(root, 0); }

 private:
  void fill(const folder& here, std::size_t level) {
    if (level > 0) {
      for (std::size_t i = 0; i < kFilesPerFolder && made_ < count_; ++i) here.make_file(single_book(made_++));
    }
    for (std::size_t child = 0; child < kSubfolders && level < depth_ && made_ < count_; ++child) {
      const std::size_t number = folders_++;
      fill(here.make_sub("第" + std::to_string(child + 1) + "辑 " + kTitles[number % kTitleCount] + " " +
                         std::to_string(number)),
           level + 1);
    }
  }

  std::size_t count_;
  std::size_t depth_ = 0;
  std::size_t made_ = 0;
  std::size_t folders_ = 0;
};

void make_manager_library(const folder& root, std::size_t count) {
  folder author, title;
  std::size_t authors = 0, titles_left = 0;
  for (std::size_t file = 0; file < count; ++file) {
    const std::size_t book = file / 3;
    if (file % 3 == 0) {
      if (titles_left == 0) {
        author = root.make_sub(std::string(kAuthors[authors % kAuthorCount]) + " " + std::to_string(authors));
        titles_left = authors % 9 + 1;
        ++authors;
      }
      --titles_left;
      title = author.make_sub(std::string(kTitles[book % kTitleCount]) + " (" + std::to_string(book) + ")");
    }
    switch (file % 3) {
      case 0: title.make_file(book_name(book) + ".epub"); break;
      case 1: title.make_file(book_name(book) + " cover.jpg"); break;
      default: title.make_file(book_name(book) + " metadata.opf"); break;
    }
  }
}

// The removal's tree; see the top of the file.
void make_dups(const folder& root, std::size_t count, std::size_t files_per_folder, std::FILE* list,
               const std::string& list_root) {
  constexpr std::size_t kFoldersPerShelf = 40;
  folder shelf, leaf, sibling;
  for (std::size_t file = 0; file < count; ++file) {
    const std::size_t leaf_number = file / files_per_folder;
    const std::size_t shelf_number = leaf_number / kFoldersPerShelf;
    if (file % (files_per_folder * kFoldersPerShelf) == 0) {
      shelf =
          root.make_sub(std::string(kAuthors[shelf_number % kAuthorCount]) + " 书架 " + std::to_string(shelf_number));
    }
    const std::string leaf_name =
        std::string(kTitles[leaf_number % kTitleCount]) + " 系列." + std::to_string(leaf_number);
    if (file % files_per_folder == 0) {
      leaf = shelf.make_sub(leaf_name);
      sibling = folder();
    }
    // Threes: a book alone, then one book twice.
    const std::size_t three = file / 3;
    const std::size_t book = 2 * three + (file % 3 == 0 ? 0 : 1);
    const auto& pair = kPairs[three % kPairCount];
    switch (file % 3) {
      case 0: leaf.make_file(book_name(book) + "." + kSingleFormats[three % kSingleCount]); break;
      case 1: leaf.make_file(book_name(book) + "." + pair[0]); break;
      default: {
        // Every other pair keeps its second copy in a sibling folder.
        const bool in_sibling = three % 2 == 1;
        if (in_sibling && sibling.path().empty()) sibling = shelf.make_sub(leaf_name + " (副本)");
        const folder& where = in_sibling ? sibling : leaf;
        const std::string name = book_name(book) + "." + pair[1];
        where.make_file(name);
        const std::string listed = list_root + where.path().substr(root.path().size()) + "/" + name;
        std::fwrite(listed.data(), 1, listed.size() + 1, list);  // with its NUL
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view shape = argc > 1 ? argv[1] : "";
  const bool dups = shape == "dups";
  const bool unique = shape == "flat" || shape == "deep" || shape == "library";
  const std::size_t per_folder = dups && argc == 7 ? std::strtoull(argv[6], nullptr, 10) : 50;
  if (!(unique && argc == 4) && !(dups && (argc == 6 || argc == 7) && per_folder > 0)) {
    std::fprintf(stderr, "usage: make_library flat|deep|library COUNT ROOT\n"
                         "       make_library dups COUNT ROOT LIST LIST_ROOT [PER_FOLDER]\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  const folder root = folder::make_root(argv[3]);

  if (shape == "flat") make_flat(root, count);
  if (shape == "deep") deep_maker(count).make(root);
  if (shape == "library") make_manager_library(root, count);
  if (dups) {
    std::FILE* list = std::fopen(argv[4], "wb");
    if (list == nullptr) fail(std::string("open ") + argv[4]);
    make_dups(root, count, per_folder, list, argv[5]);
    if (std::fclose(list) != 0) fail("write list");
  }
  return 0;
}
