#include <sys/stat.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/posix.h"
#include "temp_dir.h"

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
      // The line break of a file written on Windows.
      {"/books\r", "/books"},
      {"books/\r", "/home/me/books"},
      {"\r", ""},
      {"/books\r\r", "/books\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_answer(c.answer, "/home/me"), c.tidy) << c.answer;
}

TEST(TypedAnswer, ReadsAsTheShellWouldReadOneWord) {
  const struct {
    const char* typed;
    const char* answer;
  } cases[] = {
      {"", ""},
      {"/books", "/books"},
      {"~", "/home/me"},
      {"~/", "/home/me/"},
      {"~/电子书", "/home/me/电子书"},
      {"~other/books", "~other/books"},
      {"books/~", "books/~"},
      {"~books", "~books"},
      // A folder dragged into the terminal, and quotes typed around a name.
      {"'/home/me/My Books' ", "/home/me/My Books"},
      {"'/home/me/My Books'", "/home/me/My Books"},
      {"'/home/me/My Books'  \t", "/home/me/My Books"},
      {"'/home/me/Tom'\\''s Books' ", "/home/me/Tom's Books"},
      {"\"/home/me/My Books\" ", "/home/me/My Books"},
      {"\"/x/a \\\"b\\\" \\\\ \\$c \\d\"", "/x/a \"b\" \\ $c \\d"},
      {"'~/books'", "~/books"},
      {"'' ", ""},
      // Anything else is a name as it is.
      {"/home/me/My Books ", "/home/me/My Books "},
      {"'/x' '/y'", "'/x' '/y'"},
      {"'/unbalanced ", "'/unbalanced "},
      {"\"/unbalanced' ", "\"/unbalanced' "},
      {"Tom's Books", "Tom's Books"},
      {"/x/'y'", "/x/'y'"},
  };
  for (const auto& c : cases) EXPECT_EQ(typed_answer(c.typed, "/home/me"), c.answer) << c.typed;
  EXPECT_EQ(typed_answer("~/books", ""), "~/books") << "no home known";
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

}  // namespace
}  // namespace bookcull
