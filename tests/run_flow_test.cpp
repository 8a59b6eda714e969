#include "run_flow.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace bookcull {
namespace {

constexpr const char* kNoDuplicates =
    "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
constexpr const char* kSubfolderFailure =
    "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";
constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";

using lines = std::vector<std::string>;

TEST(RunFlow, ACancelPrintsTheCongratulationsAndOpensNothing) {
  fake_platform os;
  EXPECT_EQ(run(os, format_hj_epub_first), 0);
  EXPECT_EQ(os.printed, lines{kNoDuplicates});
  EXPECT_TRUE(os.opened.empty());
  EXPECT_EQ(os.events.size(), 2u) << "no scan";
}

TEST(RunFlow, NoDuplicatesPrintsTheCongratulationsAndOpensTheFolder) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/y.epub");
  os.add_other("/lib/dev");
  EXPECT_EQ(run(os, format_hj_epub_first), 0);
  EXPECT_EQ(os.printed, (lines{kSubfolderFailure, kNoDuplicates}));
  EXPECT_EQ(os.opened, lines{"/lib/"});
  EXPECT_TRUE(os.removed.empty());
}

TEST(RunFlow, TheTypicalRun) {
  fake_platform os;
  os.answer = "/books";
  os.add_file("/books/a/x.epub");
  os.add_file("/books/b/x.pdf");
  os.add_file("/books/c/y.txt");
  EXPECT_EQ(run(os, format_hj_epub_first), 0);
  EXPECT_EQ(os.printed, lines{"删除:/books/b/x.pdf"});
  EXPECT_EQ(os.opened, lines{"/books/"});
  EXPECT_EQ(os.events.back(), "open /books/");
}

TEST(RunFlow, GroupsAreRemovedInBaseNameOrderAfterAllKeepersAreKnown) {
  for (const bool mobi_first : {false, true}) {
    fake_platform os;
    os.answer = "/lib";
    os.add_file("/lib/z.mobi");
    os.add_file("/lib/z.epub");
    os.add_file("/lib/a/m.txt");
    os.add_file("/lib/b/m.pdf");
    os.add_file("/lib/b/m.docx");
    os.undeletable.insert("/lib/a/m.txt");
    EXPECT_EQ(run(os, mobi_first ? format_hj_mobi_first : format_hj_epub_first), 0);
    const std::string z_gone = mobi_first ? "/lib/z.epub" : "/lib/z.mobi";
    EXPECT_EQ(os.printed, (lines{"删除:/lib/b/m.docx", kFallback + std::string("/lib/a/m.txt"), "删除:" + z_gone}));
    EXPECT_TRUE(os.exists("/lib/b/m.pdf"));
    EXPECT_TRUE(os.exists(mobi_first ? "/lib/z.mobi" : "/lib/z.epub"));
    // Nothing is removed before every keeper's file is known.
    const auto first_removal =
        std::find_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("remove"); });
    EXPECT_EQ(std::count(os.events.begin(), first_removal, "identity /lib/b/m.pdf"), 1);
    EXPECT_EQ(std::count(os.events.begin(), first_removal, "identity " + std::string(mobi_first ? "/lib/z.mobi" : "/lib/z.epub")), 1);
  }
}

TEST(RunFlow, AFileThatARemainingLinkLeadsToStays) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/x.txt");
  os.add_link("/lib/c/other book.mobi", "/lib/b/x.txt");  // its only copy
  os.add_file("/lib/f/w.epub");
  os.add_file("/lib/f/w.txt");
  os.add_file("/lib/d/y.epub");
  os.add_link("/lib/d/y.pdf", "/lib/f/w.txt");  // goes itself, so protects nothing
  os.add_file("/lib/e/y.txt");
  EXPECT_EQ(run(os, format_hj_epub_first), 0);
  EXPECT_EQ(os.printed, (lines{"删除:/lib/f/w.txt", "删除:/lib/d/y.pdf", "删除:/lib/e/y.txt"}));
  EXPECT_TRUE(os.exists("/lib/b/x.txt"));
}

TEST(RunFlow, ARootThatCannotBeListedStopsTheRun) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/x.epub");
  os.add_file("/lib/x.pdf");
  os.unlistable.insert("/lib");
  EXPECT_EQ(run(os, format_hj_epub_first), 1);
  EXPECT_EQ(os.printed, lines{"无法访问所选目录:/lib/"});
  EXPECT_TRUE(os.removed.empty());
  EXPECT_TRUE(os.opened.empty());
}

TEST(RunFlow, TheFileSystemRootGetsOneMoreSeparator) {
  fake_platform os;
  os.answer = "/";
  os.add_file("/x.epub");
  os.add_file("/d/x.txt");
  EXPECT_EQ(run(os, format_hj_epub_first), 0);
  EXPECT_EQ(os.printed, lines{"删除://d/x.txt"});
  EXPECT_EQ(os.removed, lines{"//d/x.txt"});
  EXPECT_EQ(os.opened, lines{"//"});
}

}  // namespace
}  // namespace bookcull
