#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/posix.h"
#include "temp_dir.h"
#include "trash_contents.h"

namespace bookcull {
namespace {

TEST(TidyAnswer, LooksLikeADialogAnswer) {
  const struct {
    const char* answer;
    const char* tidy;
  } cases[] = {
      {"", ""},
      {"/books", "/books"},
      {"/books/", "/books"},
      {"/books//shelf///", "/books/shelf"},
      {"/", "/"},
      {"//", "/"},
      {"books", "/home/me/books"},
      {"./books/", "/home/me/books"},
      {".", "/home/me"},
      {"../books", "/home/me/../books"},
      {"-books", "/home/me/-books"},
      {"my books/电子书", "/home/me/my books/电子书"},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_answer(c.answer, "/home/me"), c.tidy) << c.answer;
}

std::map<std::string, std::pair<entry_kind, bool>> listing_of(posix_platform& os, const std::string& path) {
  folder_listing listing;
  EXPECT_TRUE(os.list_folder(path, listing)) << path;
  std::map<std::string, std::pair<entry_kind, bool>> kinds;
  for (const auto& entry : listing.entries) kinds[entry.name] = {entry.kind, entry.link};
  return kinds;
}

TEST(PosixPlatform, ListsEveryEntryWithItsKindLinksFollowed) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "lib/book.epub");
  write_file(dir / "lib/.hidden.epub");
  make_folder(dir / "lib/sub");
  make_symlink("book.epub", dir / "lib/to-file");
  make_symlink("sub", dir / "lib/to-folder");
  make_symlink("nowhere", dir / "lib/broken");
  ASSERT_EQ(mkfifo((dir / "lib/pipe").c_str(), 0600), 0);
  const std::map<std::string, std::pair<entry_kind, bool>> expected = {
      {"book.epub", {entry_kind::regular, false}}, {".hidden.epub", {entry_kind::regular, false}},
      {"sub", {entry_kind::folder, false}},        {"to-file", {entry_kind::regular, true}},
      {"to-folder", {entry_kind::folder, true}},   {"broken", {entry_kind::other, true}},
      {"pipe", {entry_kind::other, false}},
  };
  EXPECT_EQ(listing_of(os, dir / "lib/"), expected);
  EXPECT_TRUE(os.is_regular_file(dir / "lib/to-file"));
  EXPECT_FALSE(os.is_regular_file(dir / "lib/to-folder"));
  EXPECT_FALSE(os.is_regular_file(dir / "lib/broken"));
  EXPECT_FALSE(os.is_regular_file(dir / "lib/pipe"));
}

TEST(PosixPlatform, ListingFailsForWhatIsNoFolderWithoutWaiting) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "file.epub");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  make_symlink("nowhere", dir / "broken");
  folder_listing listing;
  for (const char* name : {"file.epub/", "pipe/", "broken/", "missing/"}) {
    EXPECT_FALSE(os.list_folder(dir / name, listing)) << name;
  }
}

TEST(PosixPlatform, AFolderAndItsAliasHaveOneIdentity) {
  temp_dir dir;
  posix_platform os;
  make_folder(dir / "a");
  make_symlink("a", dir / "alias");
  folder_listing first, second;
  ASSERT_TRUE(os.list_folder(dir / "a/", first));
  ASSERT_TRUE(os.list_folder(dir / "alias/", second));
  EXPECT_EQ(first.id, second.id);
  write_file(dir / "a/x.epub");
  make_hard_link(dir / "a/x.epub", dir / "x.pdf");
  EXPECT_EQ(os.identity(dir / "a/x.epub"), os.identity(dir / "x.pdf"));
  EXPECT_EQ(os.identity(dir / "alias/x.epub"), os.identity(dir / "x.pdf"));
  EXPECT_NE(os.identity(dir / "a/x.epub"), os.identity(dir / "a"));
  EXPECT_FALSE(os.identity(dir / "missing"));
}

TEST(PosixPlatform, RemovalTakesOneFileAndNeverAFolder) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "x.epub");
  ASSERT_EQ(chmod((dir / "x.epub").c_str(), 0400), 0);
  make_folder(dir / "empty.pdf");
  write_file(dir / "target.epub");
  make_symlink("target.epub", dir / "link.epub");
  EXPECT_TRUE(os.remove_file(dir / "x.epub"));
  EXPECT_FALSE(path_exists(dir / "x.epub"));
  EXPECT_FALSE(os.remove_file(dir / "empty.pdf"));
  os.force_remove(dir / "empty.pdf");
  EXPECT_TRUE(path_exists(dir / "empty.pdf"));
  EXPECT_TRUE(os.remove_file(dir / "link.epub"));
  EXPECT_TRUE(path_exists(dir / "target.epub"));
  EXPECT_FALSE(os.remove_file(dir / "missing.epub"));
}

TEST(PosixPlatform, ForcedRemovalTakesThePathLiterally) {
  temp_dir dir;
  posix_platform os;
  const std::string odd = "a b & c; %HOME% $(touch pwned) *.epub";
  write_file(dir / odd);
  write_file(dir / "other.epub");
  write_file(dir / "sub/a b & c; %HOME% $(touch pwned) *.epub");
  os.force_remove(dir / odd);
  EXPECT_FALSE(path_exists(dir / odd));
  EXPECT_TRUE(path_exists(dir / "other.epub"));
  EXPECT_TRUE(path_exists(dir / ("sub/" + odd)));
  EXPECT_FALSE(path_exists(dir / "pwned"));
}

TEST(PosixPlatform, AGivenFolderIsTidiedAgainstTheCurrentFolder) {
  temp_dir dir;
  posix_platform os;
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(os.tidy_folder("lib//"), here + "/lib");
  EXPECT_EQ(os.tidy_folder("./my books/./电子书/"), here + "/my books/电子书");
  EXPECT_EQ(os.tidy_folder("/books/"), "/books");
  EXPECT_EQ(os.tidy_folder("~/书库"), here + "/~/书库");  // '~' is the shell's to expand
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// The trash through the real module, with a home of the suite's own: GIO
// reads where the home and its trash are once per process.
class PosixTrash : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new temp_dir;
    setenv("HOME", (*home_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (*home_ / "home/data").c_str(), 1);
    make_folder(*home_ / "home");
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static std::string trash() { return *home_ / "home/data/Trash"; }

  // The trash's item that came from `original`; fails the test when there
  // is not exactly one.
  static trashed_file item_from(const std::string& original) {
    std::vector<trashed_file> found;
    for (const trashed_file& item : trash_contents(trash())) {
      if (item.original == original) found.push_back(item);
    }
    EXPECT_EQ(found.size(), 1u) << original;
    return found.empty() ? trashed_file{} : found.front();
  }

  static inline temp_dir* home_ = nullptr;
  posix_platform os;
};

TEST_F(PosixTrash, EachFileLandsInTheHomeTrashWithItsOriginalPathAndCanBePutBack) {
  temp_dir dir;
  const std::string names[] = {"x 100%.pdf",         "红楼梦 (脂评本).txt", "bad\xff\xfe utf8.pdf", "#1 a&b?.epub",
                               "line\nbreak.mobi",   "+plus=equals;.txt",   "a/same.pdf",           "b/same.pdf"};
  for (const std::string& name : names) write_file(dir / ("lib/" + name), "content of " + name);
  for (const std::string& name : names) {
    const std::string path = dir / ("lib/" + name);
    EXPECT_EQ(os.move_to_trash(path), trash_result::moved) << name;
    EXPECT_FALSE(path_exists(path)) << name;
  }
  for (const std::string& name : names) {
    const std::string original = dir / ("lib/" + name);
    const trashed_file item = item_from(original);
    EXPECT_TRUE(escaped_for_the_trash(item.path_line)) << item.path_line;
    EXPECT_EQ(read_file(item.stored), "content of " + name);
    restore(item);
    EXPECT_EQ(read_file(original), "content of " + name);
  }
}

TEST_F(PosixTrash, ALinkGoesItselfAndItsTargetStays) {
  temp_dir dir;
  write_file(dir / "lib/target.epub", "the book");
  make_symlink("target.epub", dir / "lib/link.pdf");
  EXPECT_EQ(os.move_to_trash(dir / "lib/link.pdf"), trash_result::moved);
  EXPECT_FALSE(path_exists(dir / "lib/link.pdf"));
  EXPECT_EQ(read_file(dir / "lib/target.epub"), "the book");
  const trashed_file item = item_from(dir / "lib/link.pdf");
  EXPECT_TRUE(std::filesystem::is_symlink(item.stored));
}

TEST_F(PosixTrash, AFolderOrAMissingFileIsNotMoved) {
  temp_dir dir;
  write_file(dir / "lib/books.pdf/x.epub", "inside");
  EXPECT_EQ(os.move_to_trash(dir / "lib/books.pdf"), trash_result::failed);
  EXPECT_EQ(read_file(dir / "lib/books.pdf/x.epub"), "inside");
  EXPECT_EQ(os.move_to_trash(dir / "lib/missing.pdf"), trash_result::failed);
  EXPECT_EQ(os.move_to_trash(dir.path() + std::string("/lib/books.pdf\0/x.epub", 22)), trash_result::failed);
  EXPECT_EQ(read_file(dir / "lib/books.pdf/x.epub"), "inside");
}

// A volume on which no trash can be used: the file stays, and nothing of
// it is left in any trash. /dev/shm is memory the system keeps for itself.
TEST_F(PosixTrash, OnAVolumeWithoutAUsableTrashTheFileStays) {
  struct stat home_volume, shm_volume;
  ASSERT_EQ(stat(home_->path().c_str(), &home_volume), 0);
  if (stat("/dev/shm", &shm_volume) != 0 || shm_volume.st_dev == home_volume.st_dev) {
    GTEST_SKIP() << "no /dev/shm on a volume of its own";
  }
  const std::string path = "/dev/shm/bookcull-trash-test-" + std::to_string(getpid()) + ".pdf";
  write_file(path, "stays");
  EXPECT_EQ(os.move_to_trash(path), trash_result::failed);
  EXPECT_EQ(read_file(path), "stays");
  std::filesystem::remove(path);
  EXPECT_FALSE(path_exists("/dev/shm/.Trash-" + std::to_string(getuid())));
}

}  // namespace
}  // namespace bookcull
