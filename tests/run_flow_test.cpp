#include "run_flow.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform/portable/progress.h"

namespace bookcull {
namespace {

constexpr const char* kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
constexpr const char* kSubfolderFailure = "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";
constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";

using lines = std::vector<std::string>;

TEST(RunFlow, ACancelPrintsTheCongratulationsAndOpensNothing) {
  fake_platform os;
  EXPECT_EQ(run(os, epub_first_formats), 0);
  EXPECT_EQ(os.printed, lines{kNoDuplicates});
  EXPECT_TRUE(os.opened.empty());
  EXPECT_EQ(os.events, (lines{"answer ", "end progress", "print " + std::string(kNoDuplicates), "finish"}))
      << "no scan";
}

TEST(RunFlow, NoDuplicatesPrintsTheCongratulationsAndOpensTheFolder) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/y.epub");
  os.add_other("/lib/dev");
  // What could not be listed is said, and the status says not all is well.
  EXPECT_EQ(run(os, epub_first_formats), 1);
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
  EXPECT_EQ(run(os, epub_first_formats), 0);
  EXPECT_EQ(os.printed, lines{"删除:/books/b/x.pdf"});
  EXPECT_EQ(os.opened, lines{"/books/"});
  EXPECT_EQ(os.events.back(), "finish");
  EXPECT_EQ(os.events.end()[-2], "window /books/");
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
    EXPECT_EQ(run(os, mobi_first ? mobi_first_formats : epub_first_formats), 0);
    const std::string z_gone = mobi_first ? "/lib/z.epub" : "/lib/z.mobi";
    EXPECT_EQ(os.printed, (lines{"删除:/lib/b/m.docx", kFallback + std::string("/lib/a/m.txt"), "删除:" + z_gone}));
    EXPECT_TRUE(os.exists("/lib/b/m.pdf"));
    EXPECT_TRUE(os.exists(mobi_first ? "/lib/z.mobi" : "/lib/z.epub"));
    // Nothing is removed before every keeper's file is known.
    const auto first_removal =
        std::find_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("remove"); });
    EXPECT_GE(std::count(os.events.begin(), first_removal, "status /lib/b/m.pdf"), 1);
    EXPECT_EQ(std::count(os.events.begin(), first_removal,
                         "status " + std::string(mobi_first ? "/lib/z.mobi" : "/lib/z.epub")),
              1);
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
  EXPECT_EQ(run(os, epub_first_formats), 0);
  EXPECT_EQ(os.printed, (lines{"删除:/lib/f/w.txt", "删除:/lib/d/y.pdf", "删除:/lib/e/y.txt"}));
  EXPECT_TRUE(os.exists("/lib/b/x.txt"));
}

// Links and hard links between survivors and the files to delete.
TEST(RunFlow, SurvivorsKeepTheirFiles) {
  const struct {
    const char* what;
    void (*make)(fake_platform&);
    lines printed;
    std::vector<std::string> left;
  } cases[] = {
      {"plain files",
       [](fake_platform& os) {
         os.add_file("/lib/a/x.epub");
         os.add_file("/lib/b/x.pdf");
         os.add_file("/lib/c/y.txt");
         os.add_file("/lib/c/y.pdf");
       },
       {"删除:/lib/b/x.pdf", "删除:/lib/c/y.txt"},
       {"/lib/a/x.epub", "/lib/c/y.pdf"}},
      {"hard links to keepers",
       [](fake_platform& os) {
         os.add_file("/lib/a/x.epub");
         os.add_hard_link("/lib/c/x.pdf", "/lib/a/x.epub");  // the keeper's file again
         os.add_file("/lib/other/y.epub");
         os.add_file("/lib/other/y.txt");
         os.add_hard_link("/lib/d/x.txt", "/lib/other/y.epub");  // another group's keeper
         os.add_file("/lib/e/x.txt");
       },
       {"删除:/lib/e/x.txt", "删除:/lib/other/y.txt"},
       {"/lib/a/x.epub", "/lib/c/x.pdf", "/lib/other/y.epub", "/lib/d/x.txt"}},
      {"a link to a keeper among the files to delete",
       [](fake_platform& os) {
         os.add_file("/lib/a/x.epub");
         os.add_link("/lib/b/x.epub", "/lib/a/x.epub");
         os.add_file("/lib/b/x.txt");
       },
       {"删除:/lib/b/x.txt"},
       {"/lib/a/x.epub", "/lib/b/x.epub"}},
      {"a keeper that is a link",
       [](fake_platform& os) {
         os.add_link("/lib/a/x.epub", "/lib/b/x.pdf");
         os.add_file("/lib/b/x.pdf");
         os.add_file("/lib/c/x.txt");
       },
       {"删除:/lib/c/x.txt"},
       {"/lib/a/x.epub", "/lib/b/x.pdf"}},
      {"a link that stays",
       [](fake_platform& os) {
         os.add_file("/lib/a/x.epub");
         os.add_file("/lib/b/x.txt");
         os.add_link("/lib/c/other book.mobi", "/lib/b/x.txt");
         os.add_file("/lib/d/y.epub");
         os.add_file("/lib/e/y.txt");
       },
       {"删除:/lib/e/y.txt"},
       {"/lib/a/x.epub", "/lib/b/x.txt", "/lib/d/y.epub"}},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.answer = "/lib";
    c.make(os);
    EXPECT_EQ(run(os, epub_first_formats), 0) << c.what;
    EXPECT_EQ(os.printed, c.printed) << c.what;
    for (const std::string& path : c.left) EXPECT_TRUE(os.exists(path)) << c.what << ": " << path;
    EXPECT_EQ(os.removed.size(), c.printed.size()) << c.what;
  }
}

TEST(RunFlow, AnAnswerThatCannotBeMadeAbsoluteStopsTheRun) {
  fake_platform os;
  os.answer = "books";
  os.answer_unusable = true;
  os.add_file("/books/x.epub");
  os.add_file("/books/x.pdf");
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_EQ(os.printed, lines{"无法访问所选目录:books"});
  EXPECT_EQ(os.errors.size(), 1u);
  EXPECT_EQ(os.events, (lines{"answer books", "print 无法访问所选目录:books", "error " + os.errors.front(), "finish"}))
      << "no scan, nothing opened";
}

TEST(RunFlow, AGuardedFolderIsRefused) {
  fake_platform os;
  os.answer = "/";
  os.add_file("/home/me/x.epub");
  os.add_file("/home/me/x.pdf");
  os.guarded = {"/", "/home/me"};
  for (const char* answer : {"/", "/home/me"}) {
    os.answer = answer;
    os.printed.clear();
    os.errors.clear();
    EXPECT_EQ(run(os, epub_first_formats), 1) << answer;
    // The root keeps its one separator.
    EXPECT_EQ(os.printed, lines{"无法访问所选目录:" + std::string(answer)}) << answer;
    EXPECT_EQ(os.errors.size(), 1u) << answer;
  }
  EXPECT_TRUE(os.removed.empty());
  EXPECT_TRUE(os.opened.empty());
  // A folder that holds the home folder is refused too; one inside it is not.
  os.answer = "/home";
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_TRUE(os.removed.empty());
  os.add_file("/home/me/books/y.epub");
  os.add_file("/home/me/books/y.pdf");
  os.answer = "/home/me/books";
  EXPECT_EQ(run(os, epub_first_formats), 0);
  EXPECT_EQ(os.removed, lines{"/home/me/books/y.pdf"});
}

// A link into a guarded folder is passed over and the run goes on, but its
// exit status says something was left out.
TEST(RunFlow, ALinkPassedOverMakesTheStatusOne) {
  for (const bool duplicates : {false, true}) {
    fake_platform os;
    os.answer = "/lib";
    os.guarded = {"/"};
    os.add_file("/lib/x.epub");
    if (duplicates) os.add_file("/lib/x.pdf");
    os.add_link("/lib/sys", "/");
    EXPECT_EQ(run(os, epub_first_formats), 1) << duplicates;
    EXPECT_EQ(os.printed, duplicates ? lines{"删除:/lib/x.pdf"} : lines{kNoDuplicates});
  }
}

// The chosen folder on a file system the system makes up is refused.
TEST(RunFlow, AFolderOnAMadeUpFileSystemIsRefused) {
  fake_platform os;
  os.add_virtual_file_system("/sys");
  os.add_file("/sys/kernel/x.epub");
  os.add_file("/sys/kernel/x.pdf");
  os.answer = "/sys/kernel";
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_EQ(os.printed, lines{"无法访问所选目录:/sys/kernel"});
  EXPECT_TRUE(os.removed.empty());
}

TEST(RunFlow, OutcomesDecideTheExitStatusAndTheWindow) {
  const struct {
    const char* what;
    void (*order)(fake_platform&);
    int status;
    bool opened;
  } cases[] = {
      {"every file gone", [](fake_platform&) {}, 0, true},
      {"a file that stays", [](fake_platform& os) { os.undeletable = os.force_undeletable = {"/lib/x.pdf"}; }, 1, true},
      {"a line that cannot be written", [](fake_platform& os) { os.lines_that_can_be_written = 0; }, 1, false},
      {"an interrupt", [](fake_platform& os) { os.interrupt_after_removals = 1; }, 1, false},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.answer = "/lib";
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf");
    os.add_file("/lib/y.epub");
    os.add_file("/lib/y.pdf");
    c.order(os);
    EXPECT_EQ(run(os, epub_first_formats), c.status) << c.what;
    EXPECT_EQ(os.opened.size(), c.opened ? 1u : 0u) << c.what;
    EXPECT_EQ(os.ended_for_interrupt, std::string(c.what) == "an interrupt") << c.what;
  }
}

TEST(RunFlow, ARootThatCannotBeListedStopsTheRun) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/x.epub");
  os.add_file("/lib/x.pdf");
  os.unlistable.insert("/lib");
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_EQ(os.printed, lines{"无法访问所选目录:/lib"});
  EXPECT_TRUE(os.removed.empty());
  EXPECT_TRUE(os.opened.empty());
  EXPECT_EQ(os.events.back(), "finish");
}

TEST(RunFlow, TheRunIsFinishedOnceAndLastWhateverItsOutcome) {
  const struct {
    const char* what;
    const char* answer;
    const char* unlistable;
    int status;
  } cases[] = {
      {"cancel", "", "", 0},
      {"duplicates, one removed the hard way", "/lib", "", 0},
      {"an unreadable sub-folder", "/lib", "/lib/sub", 1},
      {"an unreadable root", "/lib", "/lib", 1},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.answer = c.answer;
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf");
    os.add_file("/lib/sub/x.txt");
    os.undeletable.insert("/lib/x.pdf");
    if (*c.unlistable) os.unlistable.insert(c.unlistable);
    EXPECT_EQ(run(os, epub_first_formats), c.status) << c.what;
    EXPECT_EQ(std::count(os.events.begin(), os.events.end(), "finish"), 1) << c.what;
    EXPECT_EQ(os.events.back(), "finish") << c.what;
  }
}

TEST(RunFlow, TheFileSystemRootGetsOneMoreSeparator) {
  fake_platform os;
  os.answer = "/";
  os.add_file("/x.epub");
  os.add_file("/d/x.txt");
  EXPECT_EQ(run(os, epub_first_formats), 0);
  EXPECT_EQ(os.printed, lines{"删除://d/x.txt"});
  EXPECT_FALSE(os.exists("/d/x.txt"));
  EXPECT_EQ(os.opened, lines{"//"});
}

TEST(RunFlowOptions, AGivenFolderIsTheAnswerAndNothingIsAsked) {
  for (const auto& [given, root] : {std::pair{"lib//", "/home/me/lib/"}, std::pair{"/books/", "/books/"}}) {
    fake_platform os;
    os.answer = "/elsewhere";
    os.add_file("/home/me/lib/a/x.epub");
    os.add_file("/home/me/lib/b/x.pdf");
    os.add_file("/books/a/x.epub");
    os.add_file("/books/b/x.pdf");
    os.add_file("/elsewhere/x.epub");
    os.add_file("/elsewhere/x.pdf");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = {given}}), 0);
    EXPECT_EQ(os.events.front(), "tidy " + std::string(given));
    EXPECT_EQ(
        std::count_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("answer"); }),
        0);
    EXPECT_EQ(os.printed, lines{"删除:" + std::string(root) + "b/x.pdf"});
    EXPECT_EQ(os.opened, lines{root});
    EXPECT_TRUE(os.exists("/elsewhere/x.pdf"));
  }
}

TEST(RunFlowOptions, NoOpenAndThePreviewOpenNothing) {
  for (const run_options& chosen :
       {run_options{.no_open = true}, run_options{.dry_run = true}, run_options{.dry_run = true, .no_open = true}}) {
    fake_platform os;
    os.add_file("/lib/a/x.epub");
    os.add_file("/lib/b/x.pdf");
    os.add_file("/lib/c/y.epub");
    os.answer = "/lib";
    EXPECT_EQ(run(os, epub_first_formats, chosen), 0);
    EXPECT_TRUE(os.opened.empty());
    // Without the preview, the run is the usual one.
    EXPECT_EQ(os.exists("/lib/b/x.pdf"), chosen.dry_run);
  }
}

TEST(RunFlowOptions, ThePreviewRemovesNothing) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/y.mobi");
  os.add_file("/lib/y.txt");
  os.undeletable.insert("/lib/y.txt");
  EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true}), 0);
  for (const std::string& event : os.events) {
    EXPECT_FALSE(event.starts_with("remove ") || event.starts_with("force ") || event.starts_with("trash ")) << event;
  }
  EXPECT_TRUE(os.exists("/lib/b/x.pdf") && os.exists("/lib/y.txt"));
  EXPECT_EQ(os.printed, (lines{"保留:/lib/a/x.epub", "将删除:/lib/b/x.pdf", "保留:/lib/y.mobi", "将删除:/lib/y.txt"}));
  ASSERT_EQ(os.errors.size(), 1u);
  EXPECT_EQ(os.errors[0], "预览：若真的整理，将删除 2 组重复，2 个文件，共 0 B。");
}

// The preview lists exactly what a real run deletes, in its order: the same
// protections decide both.
TEST(RunFlowOptions, ThePreviewListsWhatARunDeletes) {
  const auto make = [](fake_platform& os) {
    os.answer = "/lib";
    os.add_file("/lib/a/x.epub");
    os.add_hard_link("/lib/b/x.pdf", "/lib/a/x.epub");  // the keeper's own file
    os.add_file("/lib/c/x.txt", 1500);
    os.add_file("/lib/y.mobi");
    os.add_file("/lib/y.pdf", 2'000'000);
    os.add_link("/lib/current", "/lib/y.pdf");  // stays, and keeps y.pdf
    os.add_file("/lib/z.azw3");
    os.add_file("/lib/z.txt", 40);
  };
  fake_platform preview, real;
  make(preview);
  make(real);
  EXPECT_EQ(run(preview, epub_first_formats, {.dry_run = true}), 0);
  EXPECT_EQ(run(real, epub_first_formats), 0);
  lines listed;
  for (const std::string& line : preview.printed) {
    if (line.starts_with("将删除:")) listed.push_back(line.substr(std::string("将删除:").size()));
  }
  EXPECT_EQ(listed, (lines{"/lib/c/x.txt", "/lib/z.txt"}));
  EXPECT_EQ(real.removed, listed);
  EXPECT_EQ(preview.errors, lines{"预览：若真的整理，将删除 2 组重复，2 个文件，共 1.5 kB。"});
}

// Which pairs of duplicates take part with --books-only: those whose
// extension holds a format of the build's table, the keeper's own test.
TEST(RunFlowOptions, BooksOnlyTakesTheTablesFormatsAndPassesOverTheRest) {
  const struct {
    const char* extension;
    bool book;
  } cases[] = {
      {"epub", true}, {"mobi", true}, {"azw3", true}, {"pdf", true},   {"doc", true},  {"chm", true},
      {"html", true}, {"txt", true},  {"EPUB", true}, {"PDF", true},   {"docx", true}, {"xhtml", true},
      {"txtz", true}, {"azw", false}, {"htm", false}, {"Epub", false}, {"jpg", false}, {"opf", false},
      {"md", false},  {"py", false},  {"db", false},  {"zip", false},  {"", false},
  };
  for (const auto* table : {&epub_first_formats, &mobi_first_formats}) {
    for (const auto& c : cases) {
      for (const bool books_only : {false, true}) {
        fake_platform os;
        os.answer = "/lib";
        os.add_file("/lib/a/x." + std::string(c.extension));
        os.add_file("/lib/b/x." + std::string(c.extension));
        EXPECT_EQ(run(os, *table, {.books_only = books_only}), 0);
        const bool takes_part = !books_only || c.book;
        EXPECT_EQ(os.exists("/lib/b/x." + std::string(c.extension)), !takes_part)
            << c.extension << (books_only ? " with" : " without") << " --books-only, " << (*table)[0].lower << " first";
        EXPECT_TRUE(os.exists("/lib/a/x." + std::string(c.extension)));
      }
    }
  }
}

TEST(RunFlowOptions, BooksOnlyLeavesABooksOtherFilesOutOfItsGroup) {
  // A library kept by an e-book manager: a folder per book, each with its
  // cover and its metadata file.
  const std::vector<std::string> files = {
      "/lib/A/Book one (1)/Book one.epub",
      "/lib/A/Book one (1)/cover.jpg",
      "/lib/A/Book one (1)/metadata.opf",
      "/lib/A/Book two (2)/Book two.mobi",
      "/lib/A/Book two (2)/Book two.pdf",
      "/lib/A/Book two (2)/cover.jpg",
      "/lib/A/Book two (2)/metadata.opf",
      "/lib/metadata.db",
      "/lib/Book one.jpg",
  };
  for (const bool books_only : {false, true}) {
    fake_platform os;
    os.answer = "/lib";
    for (const std::string& file : files) os.add_file(file);
    EXPECT_EQ(run(os, epub_first_formats, {.books_only = books_only}), 0);
    if (books_only) {
      EXPECT_EQ(os.printed, lines{"删除:/lib/A/Book two (2)/Book two.pdf"});
    } else {
      EXPECT_EQ(os.printed, (lines{"删除:/lib/Book one.jpg", "删除:/lib/A/Book two (2)/Book two.pdf",
                                   "删除:/lib/A/Book two (2)/cover.jpg", "删除:/lib/A/Book one (1)/metadata.opf",
                                   "删除:/lib/A/Book two (2)/metadata.opf"}));
    }
  }
}

TEST(RunFlowOptions, TheTrashTakesTheDuplicatesAndAFailureSetsTheStatus) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/b/x.txt");
  os.add_hard_link("/lib/c/x.mobi", "/lib/a/x.epub");  // the keeper's own file: stays, no line
  os.add_file("/lib/y.epub");
  os.add_file("/lib/y.pdf");
  os.untrashable.insert("/lib/b/x.txt");
  EXPECT_EQ(run(os, epub_first_formats, {.trash = true}), 1);
  EXPECT_EQ(os.printed, (lines{"移到回收站:/lib/b/x.pdf", "移到回收站:/lib/y.pdf"}));
  EXPECT_EQ(os.errors, (lines{"无法移到回收站:/lib/b/x.txt", "已移到回收站 2 个文件，共 0 B",
                              "另有 1 个文件留在原处：移不进回收站 1 个"}));
  EXPECT_EQ(os.trashed, (lines{"/lib/b/x.pdf", "/lib/y.pdf"}));
  EXPECT_TRUE(os.exists("/lib/b/x.txt") && os.exists("/lib/c/x.mobi") && os.exists("/lib/a/x.epub"));
  EXPECT_TRUE(os.removed.empty());
  EXPECT_TRUE(os.forced.empty());
  EXPECT_EQ(os.opened, lines{"/lib/"});

  // Every file moved: status 0. No trash at all: every file stays, status 1.
  for (const bool no_trash : {false, true}) {
    fake_platform again;
    again.answer = "/lib";
    again.add_file("/lib/a/x.epub");
    again.add_file("/lib/b/x.pdf");
    again.no_trash = no_trash;
    EXPECT_EQ(run(again, epub_first_formats, {.trash = true}), no_trash ? 1 : 0);
    EXPECT_EQ(no_trash ? again.errors.front() : again.printed.front(),
              (no_trash ? "无法移到回收站:" : "移到回收站:") + std::string("/lib/b/x.pdf"));
    EXPECT_EQ(no_trash ? again.printed.size() : again.errors.size(), no_trash ? 0u : 1u) << "the summary alone";
    EXPECT_EQ(again.exists("/lib/b/x.pdf"), no_trash);
    EXPECT_TRUE(again.removed.empty() && again.forced.empty());
  }
}

// A run that removes ends with what it did, on standard error: how many
// files went and their bytes, how many stayed and why, and what stopped it
// early. Standard output keeps its fixed lines.
TEST(RunFlow, ARunEndsWithASummaryOnStandardError) {
  const struct {
    const char* what;
    bool trash;
    void (*order)(fake_platform&);
    lines printed;
    lines errors;
  } cases[] = {
      {"every file gone",
       false,
       [](fake_platform&) {},
       {"删除:/lib/x.pdf", "删除:/lib/y.txt", "删除:/lib/z.doc"},
       {"已删除 3 个文件，共 3.5 kB"}},
      {"every file in the trash",
       true,
       [](fake_platform&) {},
       {"移到回收站:/lib/x.pdf", "移到回收站:/lib/y.txt", "移到回收站:/lib/z.doc"},
       {"已移到回收站 3 个文件，共 3.5 kB"}},
      {"a file that stays",
       false,
       [](fake_platform& os) { os.undeletable = os.force_undeletable = {"/lib/x.pdf"}; },
       {kFallback + std::string("/lib/x.pdf"), "删除:/lib/y.txt", "删除:/lib/z.doc"},
       {"仍然删除不了:/lib/x.pdf", "已删除 2 个文件，共 2.0 kB", "另有 1 个文件留在原处：删除不了 1 个"}},
      {"a file that cannot go to the trash",
       true,
       [](fake_platform& os) { os.untrashable = {"/lib/y.txt"}; },
       {"移到回收站:/lib/x.pdf", "移到回收站:/lib/z.doc"},
       {"无法移到回收站:/lib/y.txt", "已移到回收站 2 个文件，共 1.5 kB", "另有 1 个文件留在原处：移不进回收站 1 个"}},
      {"a line that cannot be written",
       false,
       [](fake_platform& os) { os.lines_that_can_be_written = 1; },
       {"删除:/lib/x.pdf"},
       {"无法写出删除记录，删除到此为止。已删除而没有记下的文件:/lib/y.txt", "已删除 2 个文件，共 3.5 kB",
        "因无法写出记录而中途停止，另有 1 个文件没有处理"}},
      {"an interrupt",
       false,
       [](fake_platform& os) { os.interrupt_after_removals = 1; },
       {"删除:/lib/x.pdf"},
       {"已删除 1 个文件，共 1.5 kB", "因中断而中途停止，另有 2 个文件没有处理"}},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.answer = "/lib";
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf", 1500);
    os.add_file("/lib/y.epub");
    os.add_file("/lib/y.txt", 2000);
    os.add_file("/lib/z.epub");
    os.add_file("/lib/z.doc", 40);
    c.order(os);
    run(os, epub_first_formats, {.trash = c.trash});
    EXPECT_EQ(os.printed, c.printed) << c.what;
    EXPECT_EQ(os.errors, c.errors) << c.what;
  }
}

// The preview never says it deletes: not on its progress line, not when its
// lines cannot be written; and a count cut short says so.
TEST(RunFlowOptions, ThePreviewSaysItIsAPreview) {
  for (const std::size_t writable : {SIZE_MAX, std::size_t{1}, std::size_t{0}}) {
    fake_platform os;
    os.answer = "/lib";
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf", 1500);
    os.add_file("/lib/y.epub");
    os.add_file("/lib/y.txt", 2000);
    os.lines_that_can_be_written = writable;
    EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true}), writable == SIZE_MAX ? 0 : 1);
    std::size_t removal_reports = 0;
    for (const progress_report& report : os.progress) {
      const std::string text = progress_text(report);
      if (!report.removing) continue;
      ++removal_reports;
      EXPECT_EQ(text.find("删除"), std::string::npos) << text;
      EXPECT_NE(text.find("预览"), std::string::npos) << text;
    }
    EXPECT_EQ(removal_reports > 0, writable != 0);
    ASSERT_FALSE(os.errors.empty());
    for (const std::string& error : os.errors) EXPECT_EQ(error.find("删除到此为止"), std::string::npos) << error;
    const std::string& summary = os.errors.back();
    EXPECT_TRUE(summary.starts_with("预览")) << summary;
    EXPECT_EQ(summary.find("不完整") != std::string::npos, writable != SIZE_MAX) << summary;
    if (writable != SIZE_MAX) {
      EXPECT_EQ(os.errors.size(), 2u);
      EXPECT_TRUE(os.errors[0].ends_with(writable == 0 ? ":/lib/x.epub" : ":/lib/x.pdf")) << os.errors[0];
    }
  }
}

// The line for the file-system root names it once: "/", not "//".
TEST(RunFlow, TheLineForTheRootNamesItWithOneSeparator) {
  fake_platform os;
  os.answer = "/";
  os.guarded = {"/"};
  os.add_file("/x.epub");
  os.add_file("/x.pdf");
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_EQ(os.printed, lines{"无法访问所选目录:/"});
}

// A file put in the place of a keeper, or of a file to go, while the run
// compares contents or waits for its question: every file is held to what
// was first seen of it, so neither the book nor the newcomer is lost.
TEST(RunFlow, AFileReplacedAfterItWasFirstSeenIsNotTrusted) {
  enum class action { remove, trash, preview, ask };
  const struct {
    const char* what;
    bool content;        // -c
    const char* moment;  // the first event that starts with this
    const char* replaced;
    const char* said;
  } cases[] = {
      {"the keeper, while contents are compared", true, "read ", "/lib/a.epub", "要保留的文件已不在原处或已被替换"},
      {"a file to go, while contents are compared", true, "read ", "/lib/a.mobi", "查看过之后已被改动、替换或移走"},
      {"the keeper, while the question waits", false, "ask ", "/lib/a.epub", "要保留的文件已不在原处或已被替换"},
      {"a file to go, while the question waits", false, "ask ", "/lib/a.mobi", "查看过之后已被改动、替换或移走"},
      {"the keeper, while -c's question waits", true, "ask ", "/lib/a.epub", "要保留的文件已不在原处或已被替换"},
  };
  for (const auto& c : cases) {
    for (const action how : {action::remove, action::trash, action::preview, action::ask}) {
      const bool asks = how == action::ask || c.moment == std::string("ask ");
      if (how == action::preview && asks) continue;  // a preview asks nothing
      const std::string what = std::string(c.what) + ", action " + std::to_string(static_cast<int>(how));
      fake_platform os;
      os.add_file_with("/lib/a.epub", "book a");
      os.add_file_with("/lib/a.mobi", "book a as mobi");
      // Two files of one size, so that contents are read.
      os.add_file_with("/lib/x.epub", "book x");
      os.add_file_with("/lib/x.txt", "book x");
      os.replies = {"y"};
      bool changed = false;
      os.on_event = [&](const std::string& event) {
        if (changed || !event.starts_with(c.moment)) return;
        changed = true;
        os.take_away(c.replaced);
        os.add_file_with(c.replaced, "someone else's");
      };
      run_options chosen{.folders = {"/lib"}};
      chosen.content = c.content;
      chosen.trash = how == action::trash;
      chosen.dry_run = how == action::preview;
      chosen.interactive = asks;
      EXPECT_EQ(run(os, epub_first_formats, chosen), 1) << what;
      ASSERT_TRUE(changed) << what;
      EXPECT_TRUE(os.exists("/lib/a.epub") && os.exists("/lib/a.mobi")) << what;
      for (const lines* acted : {&os.removed, &os.trashed, &os.forced}) {
        for (const std::string& path : *acted) EXPECT_FALSE(path.starts_with("/lib/a.")) << what << ": " << path;
      }
      EXPECT_TRUE(std::any_of(os.errors.begin(), os.errors.end(), [&](const std::string& line) {
        return line.starts_with(c.said);
      })) << what;
      // The other set goes as ever.
      EXPECT_EQ(os.exists("/lib/x.txt"), how == action::preview) << what;
    }
  }
}

}  // namespace
}  // namespace bookcull
