#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "platform/posix/posix.h"
#include "scan.h"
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

// An open folder, closed again at the end of the test.
struct open_folder {
  posix_platform& os;
  folder_handle handle;
  file_id id;
  open_folder(posix_platform& platform, const std::string& path) : os(platform) {
    handle = os.open_folder({}, path, id).value_or({});
  }
  ~open_folder() { os.close_folder(handle); }
};

std::map<std::string, std::pair<entry_kind, bool>> listing_of(posix_platform& os, const std::string& path,
                                                              bool trust_types = true) {
  const open_folder folder(os, path);
  folder_listing listing;
  EXPECT_TRUE(list_open_folder(static_cast<int>(folder.handle.value), listing, trust_types)) << path;
  std::map<std::string, std::pair<entry_kind, bool>> kinds;
  for (const auto& entry : listing) kinds[std::string(entry.name)] = {entry.kind, entry.link};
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
  // The same, whether the listing tells the types or each entry is looked at.
  EXPECT_EQ(listing_of(os, dir / "lib/"), expected);
  EXPECT_EQ(listing_of(os, dir / "lib/", false), expected);
}

// Whatever order the entries were made in (ext4 lists in hash order), the
// scan takes them in byte order of the names.
TEST(PosixPlatform, TheScanTakesNamesInByteOrder) {
  temp_dir dir;
  posix_platform os;
  EXPECT_EQ(os.names_in_order(), name_order::bytes);
  const std::vector<std::string> made = {"zzz.t", "b.epub", "aaa.t",   "B.epub", "书.t",
                                         "a b.t", "\xFF.t", "Zebra.t", "a.t"};
  for (const std::string& name : made) write_file(dir / ("lib/" + name));
  library files;
  scan_state scan(os, files);
  files.root = dir / "lib/";
  ASSERT_EQ(scan_tree(scan, files.root), scan_result::done);
  std::vector<std::string> names;
  for (const file_entry& entry : files.entries) names.emplace_back(entry.name());
  EXPECT_EQ(names, (std::vector<std::string>{"B.epub", "Zebra.t", "a b.t", "a.t", "aaa.t", "b.epub", "zzz.t", "书.t",
                                             "\xFF.t"}));
}

TEST(PosixPlatform, ABigFolderIsListedWhole) {
  temp_dir dir;
  posix_platform os;
  std::set<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "a rather long name for a book, number " + std::to_string(i) + ".epub";
    names.insert(name);
    write_file(dir / ("lib/" + name));
  }
  std::set<std::string> listed;
  for (const auto& [name, kind] : listing_of(os, dir / "lib")) listed.insert(name);
  EXPECT_EQ(listed, names);
}

TEST(PosixPlatform, OpeningFailsForWhatIsNoFolderWithoutWaiting) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "file.epub");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  make_symlink("nowhere", dir / "broken");
  const open_folder top(os, dir.path());
  ASSERT_TRUE(top.handle);
  for (const char* name : {"file.epub", "pipe", "broken", "missing", "file.epub/"}) {
    file_id id;
    EXPECT_FALSE(os.open_folder({}, dir / name, id)) << name;
    EXPECT_FALSE(os.open_folder(top.handle, name, id)) << name;
  }
  file_id id;
  EXPECT_FALSE(os.open_folder({}, dir.path() + std::string("\0/file.epub", 11), id)) << "a NUL in the answer";
  // Each failure says why, with the call that failed.
  const result<folder_handle> missing = os.open_folder(top.handle, "missing", id);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, failure_kind::missing);
  const result<folder_handle> file = os.open_folder(top.handle, "file.epub", id);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, failure_kind::not_a_folder);
}

TEST(PosixPlatform, IdentitiesFollowLinksAndTellHardLinks) {
  temp_dir dir;
  posix_platform os;
  make_folder(dir / "a");
  make_symlink("a", dir / "alias");
  write_file(dir / "a/x.epub");
  make_hard_link(dir / "a/x.epub", dir / "x.pdf");
  make_symlink("a/x.epub", dir / "link.epub");
  const open_folder a(os, dir / "a"), alias(os, dir / "alias/"), top(os, dir.path());
  EXPECT_EQ(a.id, alias.id);
  file_id via_parent;
  const folder_handle child = os.open_folder(top.handle, "alias", via_parent).value_or({});
  EXPECT_EQ(via_parent, a.id);
  os.close_folder(child);

  const auto file = os.status(a.handle, "x.epub");
  const auto hard = os.status(top.handle, "x.pdf");
  const auto link = os.status(top.handle, "link.epub");
  ASSERT_TRUE(file && hard && link);
  EXPECT_EQ(file->own, hard->own);
  EXPECT_TRUE(file->regular && !file->link && file->target == file->own);
  EXPECT_TRUE(link->link && link->regular);
  EXPECT_NE(link->own, file->own);
  EXPECT_EQ(link->target, file->own);
  EXPECT_FALSE(os.status(top.handle, "missing"));
  const auto folder = os.status(top.handle, "a");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->regular);
  make_symlink("nowhere", dir / "broken");
  const auto broken = os.status(top.handle, "broken");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->link && !broken->target && !broken->regular);
}

// Files are read relative to their folder, links followed; what was opened
// says what it is, as status() does; nothing that is no regular file opens,
// and a pipe fails at once.
TEST(PosixPlatform, FilesAreReadThroughTheirFolder) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "x.epub", "the bytes of a book");
  make_symlink("x.epub", dir / "link.pdf");
  make_folder(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "pipe.epub").c_str(), 0600), 0);
  make_symlink("nowhere", dir / "broken.epub");
  const open_folder top(os, dir.path());
  for (const char* name : {"x.epub", "link.pdf"}) {
    const auto status = os.status(top.handle, name);
    const auto opened = os.open_file(top.handle, name, file_reading::whole);
    ASSERT_TRUE(status && opened) << name;
    EXPECT_EQ(opened->id, status->target) << name;
    EXPECT_EQ(opened->size, 19u) << name;
    EXPECT_EQ(opened->modified, status->modified) << name;
    char buffer[32] = {};
    EXPECT_EQ(os.read_file(opened->handle, 4, buffer, 5), std::optional<std::size_t>(5)) << name;
    EXPECT_EQ(std::string(buffer, 5), "bytes") << name;
    EXPECT_EQ(os.read_file(opened->handle, 15, buffer, 32), std::optional<std::size_t>(4)) << "the end";
    EXPECT_EQ(os.read_file(opened->handle, 19, buffer, 32), std::optional<std::size_t>(0)) << "past the end";
    os.close_file(opened->handle);
  }
  for (const char* name : {"folder", "pipe.epub", "broken.epub", "missing.epub"}) {
    EXPECT_FALSE(os.open_file(top.handle, name, file_reading::whole)) << name;
  }
  // Written since: a later modification time.
  const auto before = os.status(top.handle, "x.epub");
  ASSERT_TRUE(before);
  const timespec later[2] = {{0, UTIME_OMIT}, {before->modified / 1'000'000'000 + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "x.epub").c_str(), later, 0), 0);
  EXPECT_NE(os.status(top.handle, "x.epub")->modified, before->modified);
}

TEST(PosixPlatform, RemovalTakesOneFileAndNeverAFolder) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "x.epub");
  ASSERT_EQ(chmod((dir / "x.epub").c_str(), 0400), 0);
  make_folder(dir / "empty.pdf");
  write_file(dir / "target.epub");
  make_symlink("target.epub", dir / "link.epub");
  const open_folder top(os, dir.path());
  EXPECT_TRUE(os.remove_file(top.handle, "x.epub"));
  EXPECT_FALSE(path_exists(dir / "x.epub"));
  EXPECT_FALSE(os.remove_file(top.handle, "empty.pdf"));
  EXPECT_FALSE(os.force_remove(top.handle, "empty.pdf"));
  EXPECT_TRUE(path_exists(dir / "empty.pdf"));
  EXPECT_TRUE(os.remove_file(top.handle, "link.epub"));
  EXPECT_TRUE(path_exists(dir / "target.epub"));
  EXPECT_FALSE(os.remove_file(top.handle, "missing.epub"));
  EXPECT_FALSE(os.force_remove(top.handle, "missing.epub"));
  // Each failure says why, with the call that failed.
  EXPECT_EQ(os.remove_file(top.handle, "missing.epub").error().kind, failure_kind::missing);
  EXPECT_EQ(os.force_remove(top.handle, "missing.epub").error().kind, failure_kind::missing);
}

// A folder handle stays with the folder it opened: when the folder is moved
// away and a link to another one put in its place, removing through the
// handle still acts on the folder that was opened.
TEST(PosixPlatform, AHandleStaysWithItsFolderWhenThePathChanges) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "lib/b/x.pdf");
  write_file(dir / "outside/x.pdf");
  const open_folder b(os, dir / "lib/b");
  ASSERT_EQ(rename((dir / "lib/b").c_str(), (dir / "moved").c_str()), 0);
  make_symlink(dir / "outside", dir / "lib/b");
  EXPECT_TRUE(os.remove_file(b.handle, "x.pdf"));
  EXPECT_FALSE(path_exists(dir / "moved/x.pdf"));
  EXPECT_TRUE(path_exists(dir / "outside/x.pdf"));
  // Opened anew through its parent, the name now leads elsewhere.
  const open_folder lib(os, dir / "lib");
  file_id now;
  const folder_handle again = os.open_folder(lib.handle, "b", now).value_or({});
  EXPECT_NE(now, b.id);
  os.close_folder(again);
}

// The forced removal takes the name as one name: no shell reads it. A
// shell would have acted in the working folder, so that is where the check
// looks too.
TEST(PosixPlatform, ForcedRemovalTakesTheNameLiterally) {
  temp_dir dir, cwd;
  posix_platform os;
  const std::vector<std::string> odd_names = {
      "a b & c; %HOME% $(touch pwned) *.epub",
      "it's \"quoted\"; touch pwned2 '.epub",
      "-rf .epub",
      "line\nbreak; touch pwned3.epub",
  };
  for (const std::string& odd : odd_names) {
    write_file(dir / odd);
    write_file(dir / ("sub/" + odd));
  }
  write_file(dir / "other.epub");
  write_file(cwd / "victim.epub");
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  {
    const open_folder top(os, dir.path());
    for (const std::string& odd : odd_names) EXPECT_TRUE(os.force_remove(top.handle, odd)) << odd;
  }
  std::filesystem::current_path(before);
  for (const std::string& odd : odd_names) {
    EXPECT_FALSE(path_exists(dir / odd)) << odd;
    EXPECT_TRUE(path_exists(dir / ("sub/" + odd))) << odd;
  }
  EXPECT_TRUE(path_exists(dir / "other.epub"));
  EXPECT_TRUE(path_exists(cwd / "victim.epub"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cwd.path()), {}), 1)
      << "nothing made in the working folder";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "sub and other.epub only";
}

TEST(PosixPlatform, GuardsTheRootAndTheHomeFolder) {
  temp_dir dir;
  posix_platform os;
  make_folder(dir / "home/me/books");
  make_symlink("/", dir / "to-root");
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  setenv("HOME", (dir / "home/me").c_str(), 1);
  const auto guarded = os.guarded_folders();
  if (old_home != nullptr) setenv("HOME", saved.c_str(), 1);
  const auto id_of = [&os](const std::string& path) {
    const open_folder folder(os, path);
    return folder.id;
  };
  const auto is_guarded = [&](const std::string& path) {
    return std::find(guarded.begin(), guarded.end(), id_of(path)) != guarded.end();
  };
  EXPECT_TRUE(is_guarded("/"));
  EXPECT_TRUE(is_guarded("/.."));
  EXPECT_TRUE(is_guarded(dir / "to-root"));
  EXPECT_TRUE(is_guarded(dir / "home/me"));
  EXPECT_TRUE(is_guarded(dir / "home/me/books/.."));
  EXPECT_FALSE(is_guarded(dir / "home/me/books"));
  // Every folder that holds the home folder, whatever its path.
  EXPECT_TRUE(is_guarded(dir / "home"));
  EXPECT_TRUE(is_guarded(dir.path()));
  make_symlink(dir / "home", dir / "to-home");
  EXPECT_TRUE(is_guarded(dir / "to-home"));
}

TEST(PosixPlatform, EveryLineIsWrittenAtOnceAndAClosedPipeIsAFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(fds[1], STDOUT_FILENO), STDOUT_FILENO);
  close(fds[1]);
  posix_platform os;
  const bool first = os.print_line("删除:/lib/x.pdf");
  // Not held back: it can be read before anything else is written.
  char buffer[64] = {};
  const ssize_t got = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  const bool second = os.print_line("删除:/lib/y.pdf");
  std::signal(SIGPIPE, old_handler);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_TRUE(first);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), "删除:/lib/x.pdf\n");
  EXPECT_FALSE(second);
}

TEST(PosixPlatform, AGivenFolderIsTidiedAgainstTheCurrentFolder) {
  temp_dir dir;
  posix_platform os;
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(os.tidy_folder("lib//").folder, here + "/lib");
  EXPECT_EQ(os.tidy_folder("./my books/./电子书/").folder, here + "/my books/电子书");
  EXPECT_EQ(os.tidy_folder("/books/").folder, "/books");
  EXPECT_EQ(os.tidy_folder("~/书库").folder, here + "/~/书库");  // '~' is the shell's to expand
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

  // Moves the file at `path` to the trash, as the removal does: by its
  // name in its open folder.
  result<void> trash(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const open_folder folder(os, path.substr(0, slash));
    if (!folder.handle) return failure{};
    return os.move_to_trash(folder.handle, path.substr(slash + 1), path);
  }

  static inline temp_dir* home_ = nullptr;
  posix_platform os;
};

TEST_F(PosixTrash, EachFileLandsInTheHomeTrashWithItsOriginalPathAndCanBePutBack) {
  temp_dir dir;
  const std::string names[] = {"x 100%.pdf",       "红楼梦 (脂评本).txt", "bad\xff\xfe utf8.pdf", "#1 a&b?.epub",
                               "line\nbreak.mobi", "+plus=equals;.txt",   "a/same.pdf",           "b/same.pdf"};
  for (const std::string& name : names) write_file(dir / ("lib/" + name), "content of " + name);
  for (const std::string& name : names) {
    const std::string path = dir / ("lib/" + name);
    EXPECT_TRUE(trash(path)) << name;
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
  EXPECT_TRUE(trash(dir / "lib/link.pdf"));
  EXPECT_FALSE(path_exists(dir / "lib/link.pdf"));
  EXPECT_EQ(read_file(dir / "lib/target.epub"), "the book");
  const trashed_file item = item_from(dir / "lib/link.pdf");
  EXPECT_TRUE(std::filesystem::is_symlink(item.stored));
}

TEST_F(PosixTrash, AFolderOrAMissingFileIsNotMoved) {
  temp_dir dir;
  write_file(dir / "lib/books.pdf/x.epub", "inside");
  EXPECT_FALSE(trash(dir / "lib/books.pdf"));
  EXPECT_EQ(read_file(dir / "lib/books.pdf/x.epub"), "inside");
  const result<void> missing = trash(dir / "lib/missing.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, failure_kind::missing);
  EXPECT_FALSE(trash(dir.path() + std::string("/lib/books.pdf\0/x.epub", 22)));
  EXPECT_EQ(read_file(dir / "lib/books.pdf/x.epub"), "inside");
}

// The folder is swapped for a link to another folder after it was opened
// and checked: the file moved is the one in the folder that was checked,
// and the trash records where that file really was.
TEST_F(PosixTrash, TheFileMovedIsTheOneInTheCheckedFolder) {
  temp_dir dir;
  write_file(dir / "lib/b/x.pdf", "scanned");
  write_file(dir / "outside/x.pdf", "not scanned");
  const open_folder folder(os, dir / "lib/b");
  std::filesystem::rename(dir / "lib/b", dir / "moved");
  make_symlink(dir / "outside", dir / "lib/b");
  EXPECT_TRUE(os.move_to_trash(folder.handle, "x.pdf", dir / "lib/b/x.pdf"));
  EXPECT_EQ(read_file(dir / "outside/x.pdf"), "not scanned");
  EXPECT_FALSE(path_exists(dir / "moved/x.pdf"));
  const trashed_file item = item_from(dir / "moved/x.pdf");
  EXPECT_EQ(read_file(item.stored), "scanned");
}

// Two files of one name: each keeps its own info file and its own place.
TEST_F(PosixTrash, EqualNamesGetPlacesOfTheirOwn) {
  temp_dir dir;
  write_file(dir / "a/x.pdf", "first");
  write_file(dir / "b/x.pdf", "second");
  const std::string long_name = std::string(250, 'n') + ".pdf";
  write_file(dir / ("a/" + long_name), "long");
  for (const std::string& path : {dir / "a/x.pdf", dir / "b/x.pdf", dir / ("a/" + long_name)}) {
    EXPECT_TRUE(trash(path)) << path;
  }
  EXPECT_EQ(read_file(item_from(dir / "a/x.pdf").stored), "first");
  EXPECT_EQ(read_file(item_from(dir / "b/x.pdf").stored), "second");
  EXPECT_EQ(read_file(item_from(dir / ("a/" + long_name)).stored), "long");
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
  const result<void> stays = trash(path);
  ASSERT_FALSE(stays);
  EXPECT_NE(stays.error().message, "");
  EXPECT_EQ(read_file(path), "stays");
  std::filesystem::remove(path);
  EXPECT_FALSE(path_exists("/dev/shm/.Trash-" + std::to_string(getuid())));
}

// The removal keeps every folder of a large library open, as many as the
// process may have open: a library of more folders than that has them
// opened again and again.
TEST(PosixPlatform, AsManyFoldersStayOpenAsTheProcessMayHave) {
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  const rlim_t wanted = 300000;  // the folders of a large library
  rlimit raised = before;
  if (raised.rlim_max != RLIM_INFINITY && raised.rlim_max < wanted) raised.rlim_max = wanted;
  raised.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &raised) != 0) GTEST_SKIP() << "the process may not have so many files open here";
  const std::size_t at_most = posix_platform().folders_open_at_most();
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(at_most, wanted - 64) << "a few are left for the rest of the program";
}

}  // namespace
}  // namespace bookcull

namespace bookcull {
namespace {

// Runs `body` with XDG_CONFIG_HOME set to `value` (unset when empty), and
// puts it back as it was.
template <class Body>
void with_config_home(const std::string& value, Body body) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  if (value.empty()) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", value.c_str(), 1);
  }
  body();
  if (saved) {
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(PosixPlatform, ASettingIsWrittenWholeIntoTheUsersConfigFolderAndReadBack) {
  temp_dir dir;
  posix_platform os;
  with_config_home(dir / "config", [&] {
    const result<std::string> none = os.read_setting("kept", 1000);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, failure_kind::missing);
    ASSERT_TRUE(os.write_setting("kept", "first\n"));
    ASSERT_TRUE(os.write_setting("kept", "second\n"));
    EXPECT_EQ(read_file(dir / "config/bookcull/kept"), "second\n");
    // Only the file itself is left: the new one was renamed into place.
    EXPECT_EQ(snapshot(dir / "config/bookcull").size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat((dir / "config/bookcull").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const result<std::string> read = os.read_setting("kept", 1000);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "second\n");
    // More than asked for is no setting: refused, not cut.
    const result<std::string> too_long = os.read_setting("kept", 3);
    ASSERT_FALSE(too_long);
    EXPECT_NE(too_long.error().kind, failure_kind::missing);
  });
}

TEST(PosixPlatform, ASettingThatIsALinkOrAFolderOrUnreadableIsNotRead) {
  temp_dir dir;
  posix_platform os;
  write_file(dir / "elsewhere", "not a setting");
  make_symlink(dir / "elsewhere", dir / "config/bookcull/linked");
  make_folder(dir / "config/bookcull/folder");
  write_file(dir / "config/bookcull/locked", "secret");
  chmod((dir / "config/bookcull/locked").c_str(), 0);
  with_config_home(dir / "config", [&] {
    for (const char* name : {"linked", "folder", "locked"}) {
      if (std::string(name) == "locked" && geteuid() == 0) continue;  // root reads it anyway
      const result<std::string> read = os.read_setting(name, 1000);
      ASSERT_FALSE(read) << name;
      EXPECT_NE(read.error().kind, failure_kind::missing) << name;
    }
  });
  chmod((dir / "config/bookcull/locked").c_str(), 0600);
}

TEST(PosixPlatform, WithoutXdgConfigHomeTheSettingsGoUnderTheHomesConfigFolder) {
  temp_dir dir;
  posix_platform os;
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", (dir / "home").c_str(), 1);
  with_config_home("", [&] { ASSERT_TRUE(os.write_setting("kept", "x")); });
  with_config_home("relative/not/used", [&] { ASSERT_TRUE(os.write_setting("kept2", "y")); });
  if (old_home != nullptr) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(read_file(dir / "home/.config/bookcull/kept"), "x");
  EXPECT_EQ(read_file(dir / "home/.config/bookcull/kept2"), "y");
}

}  // namespace
}  // namespace bookcull
