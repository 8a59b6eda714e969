#include "removal.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "grouping.h"
#include "keeper.h"
#include "scan.h"

namespace bookcull {
namespace {

constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";
using lines = std::vector<std::string>;

// Scans the fake's /lib, groups, takes the keepers (EPUB first) and removes.
struct removal_fixture {
  fake_platform os;
  library files;
  removal_report report;
  removal_action action = removal_action::remove;
  std::function<void()> after_scan;

  void remove() {
    files.root = "/lib/";
    scan_state scan(os, files);
    ASSERT_EQ(scan_tree(scan, files.root), scan_result::done);
    if (after_scan) after_scan();
    removal_plan plan = plan_by_names(group_duplicates(files.entries), epub_first_formats, files);
    os.events.clear();
    line_reporter fixed_lines(os);
    report = bookcull::remove(os, os, os, plan, action, fixed_lines);
  }
};

struct RemovalTest : ::testing::Test, removal_fixture {};

TEST_F(RemovalTest, DeletesInGroupOrderWithOneLineEach) {
  os.add_file("/lib/x.epub");
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/a/x.txt");
  remove();
  EXPECT_EQ(os.printed, (lines{"删除:/lib/b/x.pdf", "删除:/lib/a/x.txt"}));
  EXPECT_EQ(os.removed, (lines{"/lib/b/x.pdf", "/lib/a/x.txt"}));
  EXPECT_TRUE(os.forced.empty());
  EXPECT_TRUE(os.errors.empty());
  EXPECT_FALSE(report.trouble);
  EXPECT_EQ(os.open_folders(), 0u);
}

TEST_F(RemovalTest, AFailedRemovalPrintsTheFallbackLineAndForcesThatOneFile) {
  os.add_file("/lib/x.epub");
  os.add_file("/lib/read only & 100%/x.pdf");
  os.add_file("/lib/read only & 100%/sub/x.pdf");
  os.add_file("/lib/c/x.txt");
  os.undeletable.insert("/lib/read only & 100%/x.pdf");
  remove();
  // Within a group, equal extensions in the order the walk met them: the
  // sub-folder "sub" before the file "x.pdf" beside it.
  EXPECT_EQ(os.printed, (lines{"删除:/lib/read only & 100%/sub/x.pdf",
                               kFallback + std::string("/lib/read only & 100%/x.pdf"), "删除:/lib/c/x.txt"}));
  EXPECT_EQ(os.forced, (lines{"/lib/read only & 100%/x.pdf"}));
  EXPECT_FALSE(os.exists("/lib/read only & 100%/x.pdf"));
  EXPECT_FALSE(report.trouble);
}

// A file that stays after the forced removal too, or that vanished before it
// could be looked at, is said on standard error and makes the run end with 1.
TEST_F(RemovalTest, AFileThatCannotBeDeletedAtAllIsReported) {
  os.add_file("/lib/x.epub");
  os.add_file("/lib/x.pdf");
  os.add_file("/lib/x.txt");
  os.undeletable.insert("/lib/x.pdf");
  os.force_undeletable.insert("/lib/x.pdf");
  os.on_event = [this](const std::string& event) {
    if (event == "remove /lib/x.pdf") os.take_away("/lib/x.txt");
  };
  remove();
  EXPECT_EQ(os.printed, (lines{kFallback + std::string("/lib/x.pdf"), kFallback + std::string("/lib/x.txt")}));
  EXPECT_EQ(os.errors, (lines{"仍然删除不了:/lib/x.pdf", "仍然删除不了:/lib/x.txt"}));
  EXPECT_TRUE(os.exists("/lib/x.pdf"));
  EXPECT_TRUE(report.trouble);
}

TEST_F(RemovalTest, PathsArePrintedOnOneLine) {
  const std::string path = "/lib/a\nb\x1b[2J/x.pdf";
  os.add_file("/lib/x.epub");
  os.add_file(path);
  remove();
  EXPECT_EQ(os.printed, (lines{"删除:/lib/a\\x0ab\\x1b[2J/x.pdf"}));
  EXPECT_EQ(os.removed, (lines{path}));
}

TEST_F(RemovalTest, TheFileOfAnySurvivorIsNeverDeleted) {
  os.add_file("/lib/a/x.epub");
  os.add_link("/lib/b/x.epub", "/lib/a/x.epub");      // a link to the keeper
  os.add_hard_link("/lib/c/x.pdf", "/lib/a/x.epub");  // the keeper's file again
  os.add_file("/lib/other/y.epub");
  os.add_file("/lib/other/y.txt");
  os.add_hard_link("/lib/d/x.txt", "/lib/other/y.epub");  // another group's keeper
  os.add_file("/lib/e/x.txt");
  os.add_link("/lib/f/z.mobi", "/lib/g/z.txt");  // a keeper that is a link
  os.add_file("/lib/g/z.txt");
  remove();
  EXPECT_EQ(os.printed, (lines{"删除:/lib/e/x.txt", "删除:/lib/other/y.txt"}));
  for (const char* left : {"/lib/a/x.epub", "/lib/b/x.epub", "/lib/c/x.pdf", "/lib/d/x.txt", "/lib/g/z.txt"}) {
    EXPECT_TRUE(os.exists(left)) << left;
  }
  EXPECT_FALSE(report.trouble);
}

// Every link to a file that stays keeps what it leads to, whatever its own
// name: one without an extension is no entry, but it stays all the same.
TEST_F(RemovalTest, EveryLinkThatStaysKeepsItsTarget) {
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/a/x.pdf");
  os.add_link("/lib/current", "/lib/a/x.pdf");
  os.add_file("/lib/b/y.epub");
  os.add_file("/lib/b/y.pdf");
  os.add_link("/lib/latest.backup", "/lib/b/y.pdf");  // an extension too long to count
  os.add_file("/lib/c/w.epub");
  os.add_file("/lib/c/w.pdf");
  os.add_link("/lib/c/w.txt", "/lib/c/w.pdf");  // goes itself, so protects nothing
  remove();
  EXPECT_EQ(os.printed, (lines{"删除:/lib/c/w.pdf", "删除:/lib/c/w.txt"}));
  EXPECT_TRUE(os.exists("/lib/a/x.pdf"));
  EXPECT_TRUE(os.exists("/lib/b/y.pdf"));
}

// The folder of a file to delete is replaced after the scan by a link to a
// folder outside the tree: nothing in either is touched.
TEST_F(RemovalTest, AFolderReplacedAfterTheScanIsLeftAlone) {
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/b/deeper/x.txt");
  os.add_file("/lib/c/x.doc");
  os.add_file("/outside/x.pdf");
  os.add_file("/outside/deeper/x.txt");
  os.on_event = [this](const std::string& event) {
    if (event != "status /lib/a/x.epub" || os.exists("/moved")) return;
    os.move("/lib/b", "/moved");
    os.add_link("/lib/b", "/outside");
  };
  remove();
  EXPECT_EQ(os.printed, (lines{"删除:/lib/c/x.doc"}));
  for (const char* left : {"/outside/x.pdf", "/outside/deeper/x.txt", "/moved/x.pdf", "/moved/deeper/x.txt"}) {
    EXPECT_TRUE(os.exists(left)) << left;
  }
  EXPECT_EQ(os.errors, (lines{"这个目录已不是扫描时的那个目录，其中的文件一个也不删除:/lib/b/"}));
  EXPECT_TRUE(report.trouble);
}

// The keeper is gone, moved or replaced after the survivors were looked up,
// or cannot be looked up at all: none of its group goes.
TEST(Removal, AGroupWhoseKeeperCannotBeConfirmedStaysWhole) {
  const struct {
    const char* what;
    void (*change)(fake_platform&);
    bool fails_before_lookup;  // also when the change comes before the survivors are looked up
  } cases[] = {
      {"gone", [](fake_platform& os) { os.take_away("/lib/a/x.epub"); }, true},
      {"moved", [](fake_platform& os) { os.move("/lib/a/x.epub", "/elsewhere/x.epub"); }, true},
      {"replaced",
       [](fake_platform& os) {
         os.take_away("/lib/a/x.epub");
         os.add_file("/lib/a/x.epub");
       },
       false},
      {"not to be looked at", [](fake_platform& os) { os.unstatable.insert("/lib/a/x.epub"); }, true},
  };
  for (const auto& c : cases) {
    for (const bool before_lookup : {true, false}) {
      removal_fixture t;
      t.os.add_file("/lib/a/x.epub");
      t.os.add_file("/lib/b/x.pdf");
      t.os.add_file("/lib/c/y.epub");
      t.os.add_file("/lib/c/y.pdf");
      if (before_lookup) {
        t.after_scan = [&] { c.change(t.os); };
      } else {
        // Once the keepers of both groups have been looked up.
        t.os.on_event = [&, changed = false](const std::string& event) mutable {
          if (event != "status /lib/c/y.epub" || std::exchange(changed, true)) return;
          c.change(t.os);
        };
      }
      t.remove();
      const bool fails = !before_lookup || c.fails_before_lookup;
      const std::string what = std::string(c.what) + (before_lookup ? ", before the lookup" : ", after the lookup");
      EXPECT_EQ(t.os.exists("/lib/b/x.pdf"), fails) << what;
      EXPECT_EQ(t.os.printed, fails ? (lines{"删除:/lib/c/y.pdf"}) : (lines{"删除:/lib/b/x.pdf", "删除:/lib/c/y.pdf"}))
          << what;
      EXPECT_EQ(t.os.errors,
                fails ? lines{"要保留的文件已不在原处或已被替换，这一组文件一个也不删除:/lib/a/x.epub"} : lines{})
          << what;
      EXPECT_EQ(t.report.trouble, fails) << what;
    }
  }
}

TEST_F(RemovalTest, ALineThatCannotBeWrittenStopsTheRemoval) {
  os.add_file("/lib/x.epub");
  os.add_file("/lib/x.pdf");
  os.add_file("/lib/x.txt");
  os.add_file("/lib/y.epub");
  os.add_file("/lib/y.pdf");
  os.lines_that_can_be_written = 0;
  remove();
  EXPECT_EQ(os.removed, lines{"/lib/x.pdf"}) << "nothing after the line that failed";
  EXPECT_TRUE(report.unrecorded);
  EXPECT_EQ(os.errors, lines{"无法写出删除记录，删除到此为止。已删除而没有记下的文件:/lib/x.pdf"})
      << "the file that went without its line is named";
}

TEST_F(RemovalTest, AnInterruptStopsAfterTheFileInHand) {
  for (const std::string book : {"x0", "x1", "x2", "x3", "x4"}) {
    os.add_file("/lib/" + book + ".epub");
    os.add_file("/lib/" + book + ".pdf");
  }
  os.interrupt_after_removals = 2;
  os.hold_interrupts();
  remove();
  EXPECT_TRUE(report.interrupted);
  EXPECT_EQ(os.removed, (lines{"/lib/x0.pdf", "/lib/x1.pdf"}));
  EXPECT_EQ(os.printed, (lines{"删除:/lib/x0.pdf", "删除:/lib/x1.pdf"}));
}

// Folders are opened again through their parents, and only a few at a time.
// Folders are opened again through their parents, each once while they
// fit among those kept open, and never more than that many at a time.
TEST(Removal, EachFolderIsOpenedOnceWhileTheyFitAndNoMoreStayOpen) {
  for (const int books : {100, 700}) {
    removal_fixture t;
    t.os.open_at_most = 1024;
    // Each book's copies in folders of their own, met in an order the
    // groups do not follow.
    for (int i = 0; i < books; ++i) {
      const std::string n = std::to_string(i);
      t.os.add_file("/lib/d" + n + "/deeper/x" + std::to_string((i * 7919) % books) + ".epub");
      t.os.add_file("/lib/e" + n + "/x" + std::to_string((i * 104729) % books) + ".pdf");
    }
    std::size_t most_open = 0;
    t.os.on_event = [&](const std::string&) { most_open = std::max(most_open, t.os.open_folders()); };
    t.remove();
    EXPECT_EQ(t.os.removed.size(), static_cast<std::size_t>(books));
    const std::size_t folders = 1 + 3 * static_cast<std::size_t>(books);
    const auto opened = std::count_if(t.os.events.begin(), t.os.events.end(),
                                      [](const std::string& e) { return e.starts_with("opendir "); });
    if (folders <= t.os.open_at_most) {
      EXPECT_EQ(static_cast<std::size_t>(opened), folders) << books;
    } else {
      EXPECT_GT(static_cast<std::size_t>(opened), folders) << books;
    }
    EXPECT_LE(most_open, t.os.open_at_most + 3) << "the scan holds a few more, one for each level it is in";
    EXPECT_EQ(t.os.open_folders(), 0u);
  }
}

const char* action_name(removal_action action) {
  return action == removal_action::remove ? "delete" : action == removal_action::trash ? "trash" : "preview";
}

// Changes made to the tree while the run goes on, each for every action:
// what must stay stays, nothing outside the tree is touched, and the
// preview never lists a file that a run would leave.
TEST(Removal, RacesLeaveWhatMustStayWhateverTheAction) {
  const struct {
    const char* what;
    void (*prepare)(removal_fixture&);  // before the scan
    const char* moment;                 // the event after which the change comes; empty: right after the scan
    void (*change)(fake_platform&);
    lines must_stay;
    bool trouble;
  } cases[] = {
      {"folder swapped for a link before its files",
       nullptr,
       "status /lib/a/x.epub",
       [](fake_platform& os) {
         os.move("/lib/b", "/moved");
         os.add_link("/lib/b", "/outside");
       },
       {"/outside/x.pdf", "/moved/x.pdf"},
       true},
      {"folder swapped for a link right after its check",
       nullptr,
       "status /lib/b/x.pdf",
       [](fake_platform& os) {
         os.move("/lib/b", "/moved");
         os.add_link("/lib/b", "/outside");
       },
       {"/outside/x.pdf"},
       false},
      {"keeper gone", nullptr, "", [](fake_platform& os) { os.take_away("/lib/a/x.epub"); }, {"/lib/b/x.pdf"}, true},
      {"keeper gone after the lookup",
       nullptr,
       "status /lib/c/y.epub",
       [](fake_platform& os) { os.take_away("/lib/a/x.epub"); },
       {"/lib/b/x.pdf"},
       true},
      {"link that stays moved away",
       [](removal_fixture& t) { t.os.add_link("/lib/l/current", "/lib/b/x.pdf"); },
       "",
       [](fake_platform& os) { os.move("/lib/l", "/moved"); },
       {"/lib/b/x.pdf"},
       true},
      {"duplicate that cannot be looked at",
       nullptr,
       "",
       [](fake_platform& os) { os.unstatable.insert("/lib/b/x.pdf"); },
       {"/lib/b/x.pdf"},
       true},
  };
  for (const auto& c : cases) {
    for (const removal_action action : {removal_action::remove, removal_action::trash, removal_action::preview}) {
      const std::string what = std::string(c.what) + ", " + action_name(action);
      removal_fixture t;
      t.action = action;
      t.os.add_file("/lib/a/x.epub");
      t.os.add_file("/lib/b/x.pdf");
      t.os.add_file("/lib/c/y.epub");
      t.os.add_file("/lib/c/y.pdf");
      t.os.add_file("/outside/x.pdf");
      if (c.prepare) c.prepare(t);
      if (*c.moment == '\0') {
        t.after_scan = [&] { c.change(t.os); };
      } else {
        t.os.on_event = [&, changed = false](const std::string& event) mutable {
          if (event != c.moment || std::exchange(changed, true)) return;
          c.change(t.os);
        };
      }
      t.remove();
      for (const std::string& path : c.must_stay) {
        EXPECT_TRUE(t.os.exists(path)) << what << ": " << path;
        for (const std::string& line : t.os.printed) EXPECT_FALSE(line.ends_with(":" + path)) << what << ": " << line;
      }
      for (const std::string& event : t.os.events) {
        EXPECT_EQ(event.find("/outside"), std::string::npos) << what << ": " << event;
      }
      EXPECT_EQ(t.os.exists("/lib/c/y.pdf"), action == removal_action::preview) << what << ": the other group goes";
      EXPECT_EQ(t.report.trouble, c.trouble) << what;
      if (action == removal_action::preview) {
        EXPECT_TRUE(t.os.removed.empty() && t.os.forced.empty() && t.os.trashed.empty()) << what;
      }
    }
  }
}

// A link that stays protects the file it led to when the scan saw it, even
// when the link itself can no longer be looked up.
TEST_F(RemovalTest, ALinkThatStaysProtectsWhatItLedToAtTheScan) {
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/a/x.pdf", 10);
  os.add_link("/lib/l/current", "/lib/a/x.pdf");
  after_scan = [this] { os.move("/lib/l", "/moved"); };
  remove();
  EXPECT_TRUE(os.exists("/lib/a/x.pdf"));
  EXPECT_TRUE(os.printed.empty());
  EXPECT_NE(
      std::find(os.errors.begin(), os.errors.end(), "无法确认这个链接指向的文件，它指向的文件仍受保护:/lib/l/current"),
      os.errors.end());
  EXPECT_TRUE(report.trouble);
}

}  // namespace
}  // namespace bookcull
