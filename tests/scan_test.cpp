#include "scan.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform/posix/posix.h"
#include "recording_platform.h"
#include "temp_dir.h"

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
      // Names about 65,535 bytes long, the most a 16-bit length holds.
      {std::string(65530, 'b') + ".epub", true, std::string(65530, 'b'), "epub"},
      {std::string(65531, 'b') + ".epub", true, std::string(65531, 'b'), "epub"},
      {std::string(70000, 'c') + ".pdf", true, std::string(70000, 'c'), "pdf"},
      {std::string(70000, 'c') + ".pdf.x.pdf", true, std::string(70000, 'c') + ".x", "pdf"},
  };
  for (const auto& c : cases) {
    text_store texts;
    const auto entry = make_file_entry(texts, c.name);
    ASSERT_EQ(entry.has_value(), c.qualifies) << c.name.size() << " bytes: " << c.name.substr(0, 40);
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
    links.push_back(std::string(files.folders.name(link.folder)) + "|" + std::string(link.name));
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
      rebuilt.insert(0, std::string(files.folders.name(at)) + (at == 0 ? "" : "/"));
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

// The scan with a second thread listing ahead, and with a pool of threads
// listing several folders at once, finds the same files, folders and
// failures, in the same order, as the scan without them, on real trees.

// How a scan lists: on its own; with the second thread; and with a pool of
// listers, whose listings count as slow past `slow` (0: every one).
struct listing_way {
  const char* name;
  bool list_ahead;
  std::size_t listers_at_most;
  std::chrono::microseconds slow;
  std::chrono::microseconds delay_at_most;
};

// How many files and folders this process has open.
std::size_t open_handles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Everything a scan found, as text.
std::vector<std::string> scan_of(const std::string& root, const listing_way& way, std::size_t* listers = nullptr) {
  const std::size_t open_before = open_handles();
  posix_platform real;
  paced_file_system paced(real, [&way] { wait_up_to(way.delay_at_most); });
  recording_console lines;
  library files;
  scan_state state(paced, lines, files);
  state.list_ahead = way.list_ahead;
  state.listers_at_most = way.listers_at_most;
  state.slow_listing = way.slow;
  files.root = root + "/";
  const scan_result result = scan_tree(state, files.root);
  std::vector<std::string> found = found_by_scan(result, files, lines.lines);
  if (listers != nullptr) *listers = state.listers_used;
  EXPECT_EQ(open_handles(), open_before) << way.name << ": every folder the scan opened is closed";
  return found;
}

using std::chrono::microseconds;
constexpr listing_way kAlone = {"alone", false, 0, microseconds(400), microseconds(0)};
// Each way is compared with the walk alone on the same trees.
constexpr listing_way kWays[] = {
    {"second thread", true, 0, microseconds(400), microseconds(0)},
    {"pool, every listing slow", true, 16, microseconds(0), microseconds(0)},
    {"one lister, every listing slow", true, 1, microseconds(0), microseconds(0)},
    {"pool, random delays", true, 16, microseconds(50), microseconds(300)},
    {"two threads, random delays", true, 0, microseconds(400), microseconds(300)},
    {"many threads, random delays", true, 16, microseconds(0), microseconds(100)},
};

TEST(Walk, ListingAheadFindsWhatTheWalkAloneFinds) {
  EXPECT_TRUE(posix_platform().lists_in_parallel()) << "the second thread is used on Linux";
  std::mt19937 random(20261216);
  for (int round = 0; round < 60; ++round) {
    temp_dir dir;
    const std::string root = dir / "lib";
    make_random_tree(random, root, 40, 600);
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<std::string> alone = scan_of(root, kAlone);
    for (const listing_way& way : kWays) {
      // The delays make a round slow: every fourth has them.
      if (way.delay_at_most.count() > 0 && round % 4 != 0) continue;
      EXPECT_EQ(scan_of(root, way), alone) << way.name;
    }
  }
}

// A tree large enough that the walk hands over many batches, and the
// listings' and the handover's memory is used again many times.
TEST(Walk, ListingAheadFindsWhatTheWalkAloneFindsOnALargeTree) {
  temp_dir dir;
  const std::string root = dir / "lib";
  std::mt19937 random(99);
  make_random_tree(random, root, 3000, 20000);
  const std::vector<std::string> alone = scan_of(root, kAlone);
  for (const listing_way& way : kWays) {
    if (way.delay_at_most.count() == 0) {
      EXPECT_EQ(scan_of(root, way), alone) << way.name;
    }
  }
}

// Links that lead back up and across the tree: the threads list folders
// through one way while the walk comes to them through another, and pass
// over what the walk has seen.
TEST(Walk, FoldersReachedByManyWaysAreFoundAsTheWalkAloneFindsThem) {
  temp_dir dir;
  const std::string root = dir / "lib";
  std::mt19937 random(7);
  for (int shelf = 0; shelf < 12; ++shelf) {
    const std::string path = root + "/s" + std::to_string(shelf);
    make_folder(path + "/inner");
    for (int book = 0; book < 30; ++book) write_file(path + "/inner/b" + std::to_string(book) + ".epub");
  }
  for (int link = 0; link < 40; ++link) {
    const std::string from = root + "/s" + std::to_string(random() % 12) + (random() % 2 ? "/inner" : "");
    const std::string to = random() % 4 == 0 ? root : root + "/s" + std::to_string(random() % 12);
    make_symlink(to, from + "/way " + std::to_string(link));
  }
  const std::vector<std::string> alone = scan_of(root, kAlone);
  for (int round = 0; round < 5; ++round) {
    for (const listing_way& way : kWays) EXPECT_EQ(scan_of(root, way), alone) << way.name << ", round " << round;
  }
}

// Folders of more sub-folders than the pool makes records for at once, one
// of them reached again through links before and after it: the walk and
// the threads go on through the next records made, and pass over what was
// seen.
TEST(Walk, WideFoldersAreFoundAsTheWalkAloneFindsThem) {
  temp_dir dir;
  const std::string root = dir / "lib";
  for (int shelf = 0; shelf < 700; ++shelf) {
    const std::string path = root + "/wide/s" + std::to_string(shelf);
    make_folder(path);
    write_file(path + "/b" + std::to_string(shelf % 50) + ".epub");
  }
  for (int shelf = 0; shelf < 600; ++shelf) make_folder(root + "/r" + std::to_string(shelf));
  make_symlink(root + "/wide", root + "/a way");
  make_symlink(root + "/wide", root + "/z way");
  make_symlink(root, root + "/wide/s350/back");
  const std::vector<std::string> alone = scan_of(root, kAlone);
  EXPECT_EQ(std::count_if(alone.begin(), alone.end(), [](const std::string& line) { return line.ends_with(".epub"); }),
            700);
  for (int round = 0; round < 3; ++round) {
    for (const listing_way& way : kWays) EXPECT_EQ(scan_of(root, way), alone) << way.name << ", round " << round;
  }
}

// On a tree whose folders wait long enough to be slow, the pool grows, and
// stays within its bound; where none is slow it never starts.
TEST(Walk, ThePoolGrowsOnlyWhileListingsAreSlow) {
  temp_dir dir;
  const std::string root = dir / "lib";
  for (int shelf = 0; shelf < 8; ++shelf) {
    for (int folder = 0; folder < 5; ++folder) {
      const std::string path = root + "/s" + std::to_string(shelf) + "/f" + std::to_string(folder);
      make_folder(path);
      for (int book = 0; book < 3; ++book) write_file(path + "/b" + std::to_string(book + folder) + ".epub");
    }
  }
  const std::vector<std::string> alone = scan_of(root, kAlone);
  struct {
    listing_way way;
    std::size_t fewest, most;
  } const cases[] = {
      {{"every listing slow", true, 16, microseconds(0), microseconds(0)}, 2, 16},
      {{"at most three", true, 3, microseconds(0), microseconds(0)}, 2, 3},
      {{"none slow", true, 16, microseconds(60'000'000), microseconds(0)}, 0, 0},
      {{"delays", true, 16, microseconds(200), microseconds(2000)}, 2, 16},
  };
  for (const auto& c : cases) {
    std::size_t listers = 0;
    EXPECT_EQ(scan_of(root, c.way, &listers), alone) << c.way.name;
    EXPECT_GE(listers, c.fewest) << c.way.name;
    EXPECT_LE(listers, c.most) << c.way.name;
  }
}

}  // namespace
}  // namespace bookcull
