// The options that shape the library of a run: several folders, kept
// libraries, names left out, a preference for this run; and the question
// before anything goes. Driven through the in-memory platform.
#include <algorithm>

#include <gtest/gtest.h>

#include "command_line.h"
#include "fake_platform.h"
#include "run_flow.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

// The line printed when a run finds no duplicates, as the five-folder test below expects.
constexpr const char* kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";

// Counts exact matches, e.g. how often "list /a/" was recorded, to tell how many times a folder
// was walked.
std::size_t count_events(const fake_platform& os, const std::string& event) {
  return static_cast<std::size_t>(std::count(os.events.begin(), os.events.end(), event));
}

TEST(SeveralFolders, FormOneLibraryAndTheFolderGivenFirstWinsTies) {
  const struct {
    lines folders;
    std::string gone;  // of the two x.pdf
  } cases[] = {
      {{"/b", "/a"}, "/a/x.pdf"},
      {{"/a", "/b"}, "/b/x.pdf"},
      {{"/a", "/b", "/a"}, "/b/x.pdf"},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.add_file("/a/x.pdf");
    os.add_file("/b/x.pdf");
    // The format comes before the order: y.pdf goes whichever is first.
    os.add_file("/a/y.pdf");
    os.add_file("/b/y.epub");
    os.add_file("/b/z.epub");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = c.folders}), 0);
    // The x group prints before the y group, one line for each file that goes.
    EXPECT_EQ(os.printed, (lines{"删除:" + c.gone, "删除:/a/y.pdf"}));
    EXPECT_TRUE(os.exists("/b/z.epub"));
    EXPECT_EQ(count_events(os, "list /a/"), 1u) << "a folder given twice is walked once";
    // Only two folders open even in the third case, because the second /a is dropped.
    EXPECT_EQ(os.opened, (lines{c.folders[0] + "/", c.folders[1] + "/"})) << "and opened once";
  }
}

TEST(SeveralFolders, AFolderInsideAnotherGivenOneIsWalkedOnce) {
  for (const lines& folders : {lines{"/lib", "/lib/new"}, lines{"/lib/new", "/lib"}}) {
    fake_platform os;
    os.add_file("/lib/old/x.pdf");
    os.add_file("/lib/new/x.pdf");
    os.add_file("/lib/new/y.epub");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = folders}), 0);
    // /lib/new lies inside /lib, yet it is listed only once whichever of the two is given first.
    EXPECT_EQ(count_events(os, "list /lib/new/"), 1u);
    // Found first, in the folder given first, the copy stays.
    const std::string gone = folders.front() == "/lib" ? "/lib/new/x.pdf" : "/lib/old/x.pdf";
    EXPECT_EQ(os.printed, lines{"删除:" + gone});
    EXPECT_TRUE(os.exists("/lib/new/y.epub"));
    // Both given folders open, even though one lies inside the other.
    EXPECT_EQ(os.opened, (lines{folders[0] + "/", folders[1] + "/"}));
  }
}

TEST(SeveralFolders, OneThatCannotBeTidiedGetsItsLineAndTheOthersGoOn) {
  const struct {
    const char* what;
    // Each case's setup; its lambda captures nothing, so it converts to a plain function pointer.
    void (*order)(fake_platform&);
    lines printed;
    // Expected count of reported errors: only the guarded folder adds one, while an unlistable or
    // missing folder gives just its printed line.
    std::size_t errors;
  } cases[] = {
      {"cannot be listed", [](fake_platform& os) { os.unlistable.insert("/bad"); }, {"无法访问所选目录:/bad/"}, 0},
      {"is missing", [](fake_platform&) {}, {"无法访问所选目录:/bad/"}, 0},
      {"is guarded", [](fake_platform& os) { os.guarded.insert("/bad"); }, {"无法访问所选目录:/bad/"}, 1},
  };
  for (const auto& c : cases) {
    fake_platform os;
    // In the missing case no file is added under /bad, so the folder does not exist.
    if (std::string(c.what) != "is missing") os.add_file("/bad/x.pdf");
    os.add_file("/a/x.epub");
    os.add_file("/a/x.pdf");
    os.add_file("/c/y.epub");
    os.add_file("/c/y.pdf");
    c.order(os);
    // One failing folder makes the status 1, yet /a and /c are still tidied.
    EXPECT_EQ(run(os, epub_first_formats, {.folders = {"/a", "/bad", "/c"}}), 1) << c.what;
    lines expected = c.printed;
    // The bad folder's line comes before any deletion.
    expected.insert(expected.end(), {"删除:/a/x.pdf", "删除:/c/y.pdf"});
    EXPECT_EQ(os.printed, expected) << c.what;
    EXPECT_EQ(os.errors.size(), c.errors) << c.what;
    if (std::string(c.what) != "is missing") EXPECT_TRUE(os.exists("/bad/x.pdf")) << c.what;
    // The bad folder is not opened; the two that worked are.
    EXPECT_EQ(os.opened, (lines{"/a/", "/c/"})) << c.what;
  }
  // Not one of them: the run ends there, as with one folder.
  fake_platform os;
  os.add_file("/a/x.epub");
  os.unlistable = {"/a"};
  // Both folders fail: /a cannot be listed and /b holds no file, so nothing is tidied or opened.
  EXPECT_EQ(run(os, epub_first_formats, {.folders = {"/a", "/b"}}), 1);
  EXPECT_EQ(os.printed, (lines{"无法访问所选目录:/a/", "无法访问所选目录:/b/"}));
  EXPECT_TRUE(os.opened.empty());
}

TEST(SeveralFolders, AtMostFiveOpenAndTheRestAreCounted) {
  // One, five and seven folders fall below, at and above the limit of five that are opened.
  for (const std::size_t given : {1u, 5u, 7u}) {
    fake_platform os;
    lines folders;
    for (std::size_t k = 0; k < given; ++k) {
      folders.push_back("/f" + std::to_string(k));
      // A different name in each folder, so there are no duplicates and each run prints only the
      // no-duplicates line.
      os.add_file(folders.back() + "/x" + std::to_string(k) + ".epub");
    }
    EXPECT_EQ(run(os, epub_first_formats, {.folders = folders}), 0);
    EXPECT_EQ(os.printed, lines{kNoDuplicates});
    lines opened;
    for (std::size_t k = 0; k < std::min<std::size_t>(given, 5); ++k) opened.push_back(folders[k] + "/");
    EXPECT_EQ(os.opened, opened);
    // Only with seven folders is a line added, counting the 2 that were not opened.
    EXPECT_EQ(os.errors, given > 5 ? lines{"另有 2 个目录没有打开。"} : lines{}) << given;
  }
}

}  // namespace
}  // namespace bookcull
