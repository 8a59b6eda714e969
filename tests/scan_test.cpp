#include "scan.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace bookcull {
namespace {

constexpr const char* kSubfolderFailure = "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";

TEST(MakeFileEntry, SplitsTheOwnNameIntoBaseNameAndExtension) {
  const struct {
    std::string name;
    bool qualifies;
    std::string base_name;
    std::string extension;
  } cases[] = {
      {"Book.epub", true, "Book", "epub"},
      {"Book.EPUB", true, "Book", "EPUB"},
      {"x.epub.epub", true, "x", "epub"},
      {"my.pdf.notes.pdf", true, "my.notes", "pdf"},
      {"a.b.c", true, "a.b", "c"},
      {".epub", true, "", "epub"},
      {"a.b.", true, "ab", ""},  // a trailing dot removes every dot
      {"a.abcde", true, "a", "abcde"},
      {"a.abcdef", false, "", ""},
      {"notes.backup", false, "", ""},
      {"noextension", false, "", ""},
      {"书.一二三四五", true, "书", "一二三四五"},  // characters, not bytes
      {"书.一二三四五六", false, "", ""},
      {"x.\xFF\xFE", true, "x", "\xFF\xFE"},
      {"x.\xFF\xFE\xFD\xFC\xFB\xFA", false, "", ""},
  };
  for (const auto& c : cases) {
    text_store texts;
    const auto entry = make_file_entry(texts, c.name);
    ASSERT_EQ(entry.has_value(), c.qualifies) << c.name;
    if (!entry) continue;
    EXPECT_EQ(entry->name(), c.name);
    EXPECT_EQ(entry->base_name(), c.base_name) << c.name;
    EXPECT_EQ(entry->extension(), c.extension) << c.name;
  }
}

struct ScanTest : ::testing::Test {
  fake_platform os;
  library files;
  scan_state state{os, files};

  bool scan(const std::string& root) { return scan_for(root) == scan_result::done; }
  scan_result scan_for(const std::string& root) {
    files.root = root;
    state.seen_folders.clear();
    return scan_tree(state, root);
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& entry : files.entries) out.push_back(path_of(files, entry));
    return out;
  }
};

TEST_F(ScanTest, ADotInAFolderNameIsNoExtension) {
  os.add_file("/lib/x.y/ab");
  os.add_file("/lib.d/ab");
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_TRUE(scan("/lib.d/"));
  EXPECT_TRUE(files.entries.empty());
}

TEST_F(ScanTest, WalksDepthFirstInNameOrder) {
  os.add_file("/lib/z.epub");
  os.add_file("/lib/sub/b.pdf");
  os.add_file("/lib/sub/deeper/c.txt");
  os.add_file("/lib/a.mobi");
  os.add_file("/lib/notes.backup");
  os.add_folder("/lib/empty");
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"/lib/a.mobi", "/lib/sub/b.pdf", "/lib/sub/deeper/c.txt", "/lib/z.epub"}));
  EXPECT_TRUE(os.printed.empty());
}

TEST_F(ScanTest, ASubfolderThatCannotBeListedCostsOneLineAndTheWalkGoesOn) {
  os.add_file("/lib/a/one.epub");
  os.add_file("/lib/a/locked/hidden.epub");
  os.add_file("/lib/a/two.epub");
  os.add_other("/lib/a/pipe");
  os.add_link("/lib/a/broken", "/nowhere");
  os.add_file("/lib/b/three.epub");
  os.unlistable.insert("/lib/a/locked");
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/lib/a/one.epub", "/lib/a/two.epub", "/lib/b/three.epub"}));
  EXPECT_EQ(os.printed, std::vector<std::string>(3, kSubfolderFailure));
  // Each followed by what it was, on standard error.
  EXPECT_EQ(os.errors,
            (std::vector<std::string>{"无法访问:/lib/a/broken", "无法访问:/lib/a/locked", "无法访问:/lib/a/pipe"}));
}

TEST_F(ScanTest, ARootThatCannotBeListedIsReportedToTheCaller) {
  EXPECT_FALSE(scan("/missing/"));
  os.add_file("/file.epub");
  EXPECT_FALSE(scan("/file.epub/"));
  EXPECT_TRUE(os.printed.empty());
}

TEST_F(ScanTest, LinksToFilesAreRecordedLikeTheFile) {
  os.add_file("/books/x.epub");
  os.add_link("/lib/y.epub", "/books/x.epub");
  os.add_link("/lib/dir.pdf", "/books");  // a link to a folder named like a file
  os.add_file("/lib/z.epub");
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/lib/dir.pdf/x.epub", "/lib/y.epub", "/lib/z.epub"}));
  ASSERT_EQ(files.linked_files.size(), 1u);
  EXPECT_EQ(files.linked_files[0].entry, 1u);
  // What it led to when it was scanned.
  file_id books_id;
  const folder_handle books = os.open_folder({}, "/books", books_id).value_or({});
  EXPECT_EQ(files.linked_files[0].target, os.status(books, "x.epub")->own);
  os.close_folder(books);
}

TEST_F(ScanTest, LinksToFilesWhoseNamesAreNoEntriesAreKeptAside) {
  os.add_file("/lib/a/x.pdf");
  os.add_link("/lib/current", "/lib/a/x.pdf");
  os.add_link("/lib/a/latest", "/lib/a/x.pdf");
  os.add_link("/lib/to-folder", "/lib/a");
  os.add_link("/lib/broken", "/nowhere");
  EXPECT_TRUE(scan("/lib/"));
  std::vector<std::string> links;
  for (const file_link& link : files.other_links)
    links.push_back(std::string(files.folders[link.folder].name) + "|" + std::string(link.name));
  EXPECT_EQ(links, (std::vector<std::string>{"a|latest", "/lib/|current"}));
}

TEST_F(ScanTest, EveryFileKnowsItsFolderAndEveryFolderItsParent) {
  os.add_file("/lib/a/b/x.epub");
  os.add_file("/lib/y.epub");
  os.add_link("/lib/c", "/shelf");
  os.add_file("/shelf/z.epub");
  EXPECT_TRUE(scan("/lib/"));
  ASSERT_EQ(files.entries.size(), 3u);
  for (const file_entry& entry : files.entries) {
    std::string rebuilt;
    for (std::uint32_t at = entry.folder; at != kNoFolder; at = files.folders[at].parent) {
      rebuilt.insert(0, std::string(files.folders[at].name) + (at == 0 ? "" : "/"));
    }
    EXPECT_EQ(rebuilt + std::string(entry.name()), path_of(files, entry));
  }
  EXPECT_EQ(files.folders.size(), 4u);  // /lib/, a, b, c
}

TEST_F(ScanTest, AGuardedRootIsNotScanned) {
  os.add_file("/home/me/x.epub");
  os.add_link("/lib", "/home/me");
  state.guarded = {file_id{1, 999, 0}};
  EXPECT_TRUE(scan("/home/me/"));
  files.entries.clear();
  os.guarded.insert("/home/me");
  state.guarded = os.guarded_folders();
  EXPECT_EQ(scan_for("/home/me/"), scan_result::guarded);
  EXPECT_EQ(scan_for("/lib/"), scan_result::guarded);
  EXPECT_TRUE(files.entries.empty());
  EXPECT_EQ(
      std::count_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("list "); }), 1)
      << "only the first scan listed anything";
}

TEST_F(ScanTest, EveryFolderIsScannedOnceWhateverTheLinks) {
  os.add_file("/lib/a/x.epub");
  os.add_link("/lib/a/up", "/lib");       // a cycle through the root
  os.add_link("/lib/a/self", "/lib/a");   // a cycle through the parent
  os.add_link("/lib/alias", "/lib/a");    // the same folder again
  os.add_link("/lib/outside", "/shelf");  // a folder not yet seen
  os.add_file("/shelf/y.pdf");
  os.add_link("/lib/again", "/shelf");
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/lib/a/x.epub", "/lib/again/y.pdf"}));
  EXPECT_TRUE(os.printed.empty());
  EXPECT_EQ(os.open_folders(), 0u) << "every folder opened is closed again";
}

// Whatever order the platform lists a folder in (a FAT card keeps the
// order files were copied in), the scan takes the names in the platform's
// name order, so the same tree always gives the same survivors.
TEST_F(ScanTest, EveryListingIsTakenInNameOrder) {
  os.add_file("/lib/zz/x.epub");
  os.add_file("/lib/b.pdf");
  os.add_file("/lib/B.pdf");
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/书.txt");
  os.add_file("/lib/a.txt");
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/lib/B.pdf", "/lib/a/x.epub", "/lib/a.txt", "/lib/b.pdf",
                                               "/lib/zz/x.epub", "/lib/书.txt"}));
  // The order NTFS keeps, where the platform says so.
  files.entries.clear();
  os.order = name_order::ordinal_ignore_case;
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/lib/a/x.epub", "/lib/a.txt", "/lib/B.pdf", "/lib/b.pdf",
                                               "/lib/zz/x.epub", "/lib/书.txt"}));
}

// Names alike in their first eight bytes, names that are the start of
// others, bytes above 0x7F there, short names and long ones: however the
// platform hands them out, they are taken in byte order.
TEST_F(ScanTest, NamesAlikeInTheirFirstBytesAreTakenInByteOrder) {
  const std::vector<std::string> starts = {"",       "a",        "ab",           "abcdefg", "abcdefgh", "abcdefghi",
                                           "书架书", "书架书架", "\xEF\xBC\xA1", "A",       "~"};
  const std::vector<std::string> ends = {"", "0", "1", "10", "书", " a long tail that no short string holds"};
  std::vector<std::string> names;
  for (const std::string& start : starts) {
    for (const std::string& end : ends) {
      if (!(start + end).empty()) names.push_back(start + end + ".epub");
    }
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(18));
  for (const std::string& name : names) os.add_file("/lib/" + name);
  EXPECT_TRUE(scan("/lib/"));
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back("/lib/" + name);
  EXPECT_EQ(paths(), expected);
}

// A link (or any way in) to the root, the home folder, a folder that holds
// one of them, or a file system the system makes up, is passed over with a
// line on standard error; the rest of the tree is walked as before.
TEST_F(ScanTest, TheWalkNeverEntersAGuardedFolderOrAMadeUpFileSystem) {
  os.add_file("/home/me/x.epub");
  os.add_file("/shelf/y.epub");
  os.add_file("/lib/x.pdf");
  os.add_link("/lib/sys", "/");
  os.add_link("/lib/up", "/home");
  os.add_link("/lib/me", "/home/me");
  os.add_link("/lib/shelf", "/shelf");
  os.add_virtual_file_system("/proc");
  os.add_file("/proc/1/status.txt");
  os.add_link("/lib/p", "/proc/1");
  os.add_link("/lib/deep/q", "/proc");
  os.guarded = {"/", "/home/me"};
  state.guarded = os.guarded_folders();
  EXPECT_TRUE(scan("/lib/"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/lib/shelf/y.epub", "/lib/x.pdf"}));
  const std::string passed = "不进入这个目录（根目录、用户主目录、包含它们的目录或虚拟文件系统）:";
  // /shelf lies outside the chosen folder: walked, but only to be read.
  const std::string outside = "这个链接通向所选目录之外，其中的文件只用来比较，一个也不删除:";
  EXPECT_EQ(os.errors, (std::vector<std::string>{passed + "/lib/deep/q", passed + "/lib/me", passed + "/lib/p",
                                                 outside + "/lib/shelf", passed + "/lib/sys", passed + "/lib/up"}));
  EXPECT_TRUE(os.printed.empty());
  EXPECT_TRUE(state.passed_over);
  for (const std::string& event : os.events) {
    EXPECT_FALSE(event.starts_with("list /proc") || event == "list /" || event.starts_with("list /home")) << event;
  }
}

}  // namespace
}  // namespace bookcull
