/*
 * Drives run and run_command_line from start to finish on fake_platform. It keeps a tree of files,
 * links and hard links in memory and records what the run printed, wrote to standard error,
 * removed, trashed, forced, opened and asked. It also keeps an event log of entries such as
 * "status <path>", "remove <path>" or "finish". Each test builds a tree, turns on switches such as
 * undeletable, unlistable or guarded, then checks the exit status, the exact lines and which files
 * remain. Order is checked through the event log, and on_event lets a test change the tree at a
 * chosen event to model a file replaced mid-run.
 */
#include "run_flow.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "command_line.h"
#include "fake_platform.h"
#include "keeper.h"
#include "options.h"
#include "platform/portable/progress.h"

namespace bookcull {
namespace {

// Lines are compared whole, so these must match the program's text byte for byte.
constexpr const char* kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
constexpr const char* kSubfolderFailure = "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";
constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";

using lines = std::vector<std::string>;

// No folder is answered, so the run ends at once. It prints the congratulation, walks and opens
// nothing, and returns 0.
TEST(RunFlow, ACancelPrintsTheCongratulationsAndOpensNothing) {
  fake_platform os;
  EXPECT_EQ(run(os, epub_first_formats), 0);
  EXPECT_EQ(os.printed, lines{kNoDuplicates});
  EXPECT_TRUE(os.opened.empty());
  // The full event log fixes the order: the reply, the end of the progress display, the line, then
  // finish.
  EXPECT_EQ(os.events, (lines{"answer ", "end progress", "print " + std::string(kNoDuplicates), "finish"}))
      << "no scan";
}

// add_other adds an entry that cannot be listed as a folder. Its line comes before the
// congratulation, and status 1 reports the gap even though nothing needed removing.
TEST(RunFlow, NoDuplicatesPrintsTheCongratulationsAndOpensTheFolder) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/y.epub");
  os.add_other("/lib/dev");
  // What could not be listed is said, and the status says not all is well.
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_EQ(os.printed, (lines{kSubfolderFailure, kNoDuplicates}));
  // The opened folder is named with a trailing separator.
  EXPECT_EQ(os.opened, lines{"/lib/"});
  EXPECT_TRUE(os.removed.empty());
}

// x.epub is kept, x.pdf goes, and y.txt, alone, is no duplicate. Opening the folder window is the
// last event before finish.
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

// Two groups, m and z; the z files are added first. Lines still come out m first, then z. The
// undeletable m.txt goes through the fallback line, and since forcing succeeds here the status
// stays 0.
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
    // Which z file goes depends on the table: whichever of mobi and epub ranks first stays.
    const std::string z_gone = mobi_first ? "/lib/z.epub" : "/lib/z.mobi";
    EXPECT_EQ(os.printed, (lines{"删除:/lib/b/m.docx", kFallback + std::string("/lib/a/m.txt"), "删除:" + z_gone}));
    EXPECT_TRUE(os.exists("/lib/b/m.pdf"));
    EXPECT_TRUE(os.exists(mobi_first ? "/lib/z.mobi" : "/lib/z.epub"));
    // Nothing is removed before every keeper's file is known.
    const auto first_removal =
        std::find_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("remove"); });
    // Only events before the first removal are counted. m.pdf, the keeper of m, has been statted
    // by then, and so has the z keeper, exactly once, though z is handled last.
    EXPECT_GE(std::count(os.events.begin(), first_removal, "status /lib/b/m.pdf"), 1);
    EXPECT_EQ(std::count(os.events.begin(), first_removal,
                         "status " + std::string(mobi_first ? "/lib/z.mobi" : "/lib/z.epub")),
              1);
  }
}

// "other book.mobi" has no copy of its own and stays, so removing b/x.txt, its only target, would
// break it. x.txt therefore stays and group x removes nothing. d/y.pdf leads to f/w.txt but goes
// itself, so w.txt still goes with its own group.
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
  // Lines follow base-name order, w then y. Group x prints nothing.
  EXPECT_EQ(os.printed, (lines{"删除:/lib/f/w.txt", "删除:/lib/d/y.pdf", "删除:/lib/e/y.txt"}));
  EXPECT_TRUE(os.exists("/lib/b/x.txt"));
}

// Links and hard links between survivors and the files to delete.
TEST(RunFlow, SurvivorsKeepTheirFiles) {
  // Each case builds its own tree, then gives the lines expected and the paths that must survive.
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
         // A second x.epub that is only a link to the keeper stays without a line. Only the real
         // duplicate, x.txt, goes.
         os.add_link("/lib/b/x.epub", "/lib/a/x.epub");
         os.add_file("/lib/b/x.txt");
       },
       {"删除:/lib/b/x.txt"},
       {"/lib/a/x.epub", "/lib/b/x.epub"}},
      {"a keeper that is a link",
       [](fake_platform& os) {
         // The keeper is a link to b/x.pdf. Removing that file would leave the keeper dangling, so
         // it stays and only c/x.txt goes.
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
    // One removal for each printed line: nothing goes without its line.
    EXPECT_EQ(os.removed.size(), c.printed.size()) << c.what;
  }
}

// answer_unusable makes the reply impossible to resolve. The run prints the folder as typed,
// writes one error and finishes without walking or opening anything.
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

// The root and the home folder are both guarded. The same platform is reused, so printed and
// errors are cleared before each run, while removed and opened keep counting across every run.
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
  // /home is not guarded itself, but it holds /home/me, so it is refused too.
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_TRUE(os.removed.empty());
  // A pair inside the guarded home folder: a folder below it may be tidied.
  os.add_file("/home/me/books/y.epub");
  os.add_file("/home/me/books/y.pdf");
  os.answer = "/home/me/books";
  EXPECT_EQ(run(os, epub_first_formats), 0);
  // Only the new pdf goes. x.pdf in /home/me lies outside the tidied folder.
  EXPECT_EQ(os.removed, lines{"/home/me/books/y.pdf"});
}

// A link into a guarded folder is passed over and the run goes on, but its
// exit status says something was left out.
TEST(RunFlow, ALinkPassedOverMakesTheStatusOne) {
  // /lib/sys leads to the guarded root. With or without a real duplicate, the link is passed over
  // and the rest runs.
  for (const bool duplicates : {false, true}) {
    fake_platform os;
    os.answer = "/lib";
    os.guarded = {"/"};
    os.add_file("/lib/x.epub");
    if (duplicates) os.add_file("/lib/x.pdf");
    os.add_link("/lib/sys", "/");
    EXPECT_EQ(run(os, epub_first_formats), 1) << duplicates;
    // The status is 1 either way, yet the duplicate is still removed.
    EXPECT_EQ(os.printed, duplicates ? lines{"删除:/lib/x.pdf"} : lines{kNoDuplicates});
  }
}

// The chosen folder on a file system the system makes up is refused.
TEST(RunFlow, AFolderOnAMadeUpFileSystemIsRefused) {
  // /sys is marked as a file system the system makes up. A folder on it is refused like a chosen
  // folder that cannot be read.
  fake_platform os;
  os.add_virtual_file_system("/sys");
  os.add_file("/sys/kernel/x.epub");
  os.add_file("/sys/kernel/x.pdf");
  os.answer = "/sys/kernel";
  EXPECT_EQ(run(os, epub_first_formats), 1);
  EXPECT_EQ(os.printed, lines{"无法访问所选目录:/sys/kernel"});
  EXPECT_TRUE(os.removed.empty());
}

// Each case adds one fault to a tree of two groups. The status and whether the window opens are
// checked together.
TEST(RunFlow, OutcomesDecideTheExitStatusAndTheWindow) {
  const struct {
    const char* what;
    void (*order)(fake_platform&);
    int status;
    // True when exactly one window is expected.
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
    // The fault is applied only after the files exist.
    c.order(os);
    EXPECT_EQ(run(os, epub_first_formats), c.status) << c.what;
    // A file that stays still opens the window. A refused output line or an interrupt stops the
    // run, and nothing opens.
    EXPECT_EQ(os.opened.size(), c.opened ? 1u : 0u) << c.what;
    // Only the interrupt case may mark the run as ended by an interrupt.
    EXPECT_EQ(os.ended_for_interrupt, std::string(c.what) == "an interrupt") << c.what;
  }
}

// The chosen folder itself cannot be listed. There is one line and status 1, nothing is removed or
// opened, and finish is still the last event.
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

// Whatever the outcome, even a cancel, finish appears once and is the final event.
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
    // In the cases that reach removal, x.pdf needs the fallback. The second case still ends with
    // status 0 because forcing works.
    os.undeletable.insert("/lib/x.pdf");
    // An empty entry means that no folder is made unlistable.
    if (*c.unlistable) os.unlistable.insert(c.unlistable);
    EXPECT_EQ(run(os, epub_first_formats), c.status) << c.what;
    EXPECT_EQ(std::count(os.events.begin(), os.events.end(), "finish"), 1) << c.what;
    EXPECT_EQ(os.events.back(), "finish") << c.what;
  }
}

// With "/" as the folder, the lines and the opened window show an added separator, as in
// "//d/x.txt" and "//". The file removed is still /d/x.txt.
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

// A folder given in the options replaces the question. "lib//" resolves against the current folder
// to /home/me/lib/, and "/books/" stays as given. /elsewhere, the reply the platform would give,
// is never used.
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
    // The first event tidies the text exactly as given.
    EXPECT_EQ(os.events.front(), "tidy " + std::string(given));
    // No answer event at all: nothing was asked.
    EXPECT_EQ(
        std::count_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("answer"); }),
        0);
    EXPECT_EQ(os.printed, lines{"删除:" + std::string(root) + "b/x.pdf"});
    EXPECT_EQ(os.opened, lines{root});
    EXPECT_TRUE(os.exists("/elsewhere/x.pdf"));
  }
}

// Three option sets. Only the one with no_open alone really removes, so b/x.pdf survives exactly
// in the previews.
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

// A preview where y.txt is undeletable. Since nothing is removed, y.txt is listed like any other
// file and no fallback is tried.
TEST(RunFlowOptions, ThePreviewRemovesNothing) {
  fake_platform os;
  os.answer = "/lib";
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/y.mobi");
  os.add_file("/lib/y.txt");
  os.undeletable.insert("/lib/y.txt");
  EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true}), 0);
  // No removal, forced removal or trash event appears in the log.
  for (const std::string& event : os.events) {
    EXPECT_FALSE(event.starts_with("remove ") || event.starts_with("force ") || event.starts_with("trash ")) << event;
  }
  EXPECT_TRUE(os.exists("/lib/b/x.pdf") && os.exists("/lib/y.txt"));
  EXPECT_EQ(os.printed, (lines{"保留:/lib/a/x.epub", "将删除:/lib/b/x.pdf", "保留:/lib/y.mobi", "将删除:/lib/y.txt"}));
  ASSERT_EQ(os.errors.size(), 1u);
  // Summary: two groups, x and y, and two files, b/x.pdf and y.txt. It says 0 B because these
  // files are empty.
  EXPECT_EQ(os.errors[0], "预览：若真的整理，将删除 2 组重复，2 个文件，共 0 B。");
}

// The preview lists exactly what a real run deletes, in its order: the same
// protections decide both.
TEST(RunFlowOptions, ThePreviewListsWhatARunDeletes) {
  // Builds the same tree for the preview and for the real run.
  const auto make = [](fake_platform& os) {
    os.answer = "/lib";
    os.add_file("/lib/a/x.epub");
    // A hard link to the keeper is the keeper's own file, so it stays and is not listed.
    os.add_hard_link("/lib/b/x.pdf", "/lib/a/x.epub");  // the keeper's own file
    os.add_file("/lib/c/x.txt", 1500);
    os.add_file("/lib/y.mobi");
    os.add_file("/lib/y.pdf", 2'000'000);
    // The link current leads to y.pdf, so y.pdf stays and group y lists nothing.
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
    // Strips the prefix so the listed paths can be compared with the real removals.
    if (line.starts_with("将删除:")) listed.push_back(line.substr(std::string("将删除:").size()));
  }
  // Worked summary: x.txt (1500 bytes) plus z.txt (40) is 1540 bytes, shown as 1.5 kB, across the
  // two groups x and z.
  EXPECT_EQ(listed, (lines{"/lib/c/x.txt", "/lib/z.txt"}));
  // The real run removes exactly these files, in this order.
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
  // Every row runs with both tables, with the option off and on. As the rows show, an extension
  // counts when it contains a table format written wholly in lower or wholly in upper case. So
  // "txtz", "xhtml" and "docx" count, while "azw", "htm" and "Epub" do not.
  for (const auto* table : {&epub_first_formats, &mobi_first_formats}) {
    for (const auto& c : cases) {
      for (const bool books_only : {false, true}) {
        fake_platform os;
        os.answer = "/lib";
        // Two copies of one name in different folders. When the pair takes part, the second one
        // goes.
        os.add_file("/lib/a/x." + std::string(c.extension));
        os.add_file("/lib/b/x." + std::string(c.extension));
        EXPECT_EQ(run(os, *table, {.books_only = books_only}), 0);
        // The pair takes part unless the option is on and the extension is not a book format.
        const bool takes_part = !books_only || c.book;
        EXPECT_EQ(os.exists("/lib/b/x." + std::string(c.extension)), !takes_part)
            << c.extension << (books_only ? " with" : " without") << " --books-only, " << (*table)[0].lower << " first";
        // The copy in a/ is found first and stays in every case.
        EXPECT_TRUE(os.exists("/lib/a/x." + std::string(c.extension)));
      }
    }
  }
}

// Without --books-only, covers, metadata files and images share base names across books and form
// groups of their own. With it, only the real book pair is decided.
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
    // Both runs return 0.
    EXPECT_EQ(run(os, epub_first_formats, {.books_only = books_only}), 0);
    if (books_only) {
      EXPECT_EQ(os.printed, lines{"删除:/lib/A/Book two (2)/Book two.pdf"});
    } else {
      // Four of the five lines come from files that are no books.
      EXPECT_EQ(os.printed, (lines{"删除:/lib/Book one.jpg", "删除:/lib/A/Book two (2)/Book two.pdf",
                                   "删除:/lib/A/Book two (2)/cover.jpg", "删除:/lib/A/Book one (1)/metadata.opf",
                                   "删除:/lib/A/Book two (2)/metadata.opf"}));
    }
  }
}

// With the trash, x.txt cannot be moved and stays with an error line. x.mobi, a hard link to the
// keeper, stays without a line. Nothing is deleted as a fallback.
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
  // Status 1, because one file stayed.
  EXPECT_EQ(run(os, epub_first_formats, {.trash = true}), 1);
  EXPECT_EQ(os.printed, (lines{"移到回收站:/lib/b/x.pdf", "移到回收站:/lib/y.pdf"}));
  // Standard error holds the failure, the summary (2 files, 0 B) and the count of files left with
  // their reason.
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
    // One clean pair: with a working trash the status is 0 and standard error holds only the
    // summary. With no trash the file stays, its error is the first line, nothing is printed and
    // the status is 1.
    EXPECT_EQ(run(again, epub_first_formats, {.trash = true}), no_trash ? 1 : 0);
    EXPECT_EQ(no_trash ? again.errors.front() : again.printed.front(),
              (no_trash ? "无法移到回收站:" : "移到回收站:") + std::string("/lib/b/x.pdf"));
    EXPECT_EQ(no_trash ? again.printed.size() : again.errors.size(), no_trash ? 0u : 1u) << "the summary alone";
    EXPECT_EQ(again.exists("/lib/b/x.pdf"), no_trash);
    // A missing trash never leads to deleting instead.
    EXPECT_TRUE(again.removed.empty() && again.forced.empty());
  }
}

// A run that removes ends with what it did, on standard error: how many
// files went and their bytes, how many stayed and why, and what stopped it
// early. Standard output keeps its fixed lines.
TEST(RunFlow, ARunEndsWithASummaryOnStandardError) {
  // Sizes: x.pdf 1500, y.txt 2000, z.doc 40; the keepers are empty.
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
    // Worked totals: all three go, 3540 bytes shown as 3.5 kB. If x.pdf stays, 2040 bytes, or 2.0
    // kB. If y.txt is not trashed, 1540 bytes, or 1.5 kB. With one writable line, y.txt goes but
    // its line is refused, giving 2 files, 3500 bytes and 3.5 kB, and z.doc is never tried. An
    // interrupt after one removal leaves 1500 bytes and two untried files.
    os.add_file("/lib/x.pdf", 1500);
    os.add_file("/lib/y.epub");
    os.add_file("/lib/y.txt", 2000);
    os.add_file("/lib/z.epub");
    os.add_file("/lib/z.doc", 40);
    c.order(os);
    // The status is not checked here, only the lines.
    run(os, epub_first_formats, {.trash = c.trash});
    EXPECT_EQ(os.printed, c.printed) << c.what;
    EXPECT_EQ(os.errors, c.errors) << c.what;
  }
}

// The preview never says it deletes: not on its progress line, not when its
// lines cannot be written; and a count cut short says so.
TEST(RunFlowOptions, ThePreviewSaysItIsAPreview) {
  // SIZE_MAX lets every line be written. With 1 or 0, lines are refused from the second or from
  // the first onward.
  for (const std::size_t writable : {SIZE_MAX, std::size_t{1}, std::size_t{0}}) {
    fake_platform os;
    os.answer = "/lib";
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf", 1500);
    os.add_file("/lib/y.epub");
    os.add_file("/lib/y.txt", 2000);
    os.lines_that_can_be_written = writable;
    // Any refused line makes the status 1.
    EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true}), writable == SIZE_MAX ? 0 : 1);
    std::size_t removal_reports = 0;
    // Only reports made while removing are checked. Each must name the preview and never say
    // delete.
    for (const progress_report& report : os.progress) {
      const std::string text = progress_text(report);
      if (!report.removing) continue;
      ++removal_reports;
      EXPECT_EQ(text.find("删除"), std::string::npos) << text;
      EXPECT_NE(text.find("预览"), std::string::npos) << text;
    }
    // With no line written at all, the run stops before any removal report.
    EXPECT_EQ(removal_reports > 0, writable != 0);
    ASSERT_FALSE(os.errors.empty());
    // A preview never uses the message that stops a deletion partway.
    for (const std::string& error : os.errors) EXPECT_EQ(error.find("删除到此为止"), std::string::npos) << error;
    const std::string& summary = os.errors.back();
    EXPECT_TRUE(summary.starts_with("预览")) << summary;
    // The summary says it is incomplete exactly when a line was refused.
    EXPECT_EQ(summary.find("不完整") != std::string::npos, writable != SIZE_MAX) << summary;
    if (writable != SIZE_MAX) {
      EXPECT_EQ(os.errors.size(), 2u);
      // The refused line belongs to x.epub's keeper line when nothing is writable, or to x.pdf
      // once one line was written.
      EXPECT_TRUE(os.errors[0].ends_with(writable == 0 ? ":/lib/x.epub" : ":/lib/x.pdf")) << os.errors[0];
    }
  }
}

// The line for the file-system root names it once: "/", not "//".
TEST(RunFlow, TheLineForTheRootNamesItWithOneSeparator) {
  // Unlike the removal lines for the root, the refusal line names it as "/", not "//".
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
  // moment selects the first event that starts with it: "read " while contents are compared, "ask
  // " while the question waits.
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
  // Each case runs with every action. A preview asks nothing, so it is skipped for the cases whose
  // change must happen at the question.
  for (const auto& c : cases) {
    for (const action how : {action::remove, action::trash, action::preview, action::ask}) {
      // The question is asked for the ask action, and for every action when the change is timed to
      // the question.
      const bool asks = how == action::ask || c.moment == std::string("ask ");
      if (how == action::preview && asks) continue;  // a preview asks nothing
      const std::string what = std::string(c.what) + ", action " + std::to_string(static_cast<int>(how));
      fake_platform os;
      os.add_file_with("/lib/a.epub", "book a");
      os.add_file_with("/lib/a.mobi", "book a as mobi");
      // Two files of one size, so that contents are read.
      os.add_file_with("/lib/x.epub", "book x");
      os.add_file_with("/lib/x.txt", "book x");
      // The single reply is yes, so the run goes on to act after the question.
      os.replies = {"y"};
      bool changed = false;
      // Fires only once, at the first matching event, and puts a new file with other contents at
      // the path.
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
      // Status 1, because set a stays.
      EXPECT_EQ(run(os, epub_first_formats, chosen), 1) << what;
      ASSERT_TRUE(changed) << what;
      // Neither the replaced file nor its partner is removed, trashed or forced.
      EXPECT_TRUE(os.exists("/lib/a.epub") && os.exists("/lib/a.mobi")) << what;
      for (const lines* acted : {&os.removed, &os.trashed, &os.forced}) {
        for (const std::string& path : *acted) EXPECT_FALSE(path.starts_with("/lib/a.")) << what << ": " << path;
      }
      // Standard error gives the reason: the case's message starts one of its lines.
      EXPECT_TRUE(std::any_of(os.errors.begin(), os.errors.end(), [&](const std::string& line) {
        return line.starts_with(c.said);
      })) << what;
      // The other set goes as ever.
      EXPECT_EQ(os.exists("/lib/x.txt"), how == action::preview) << what;
    }
  }
}

// The options that shape the library of a run: several folders, kept
// libraries, names left out, a preference for this run; and the question
// before anything goes. Driven through the in-memory platform.

std::size_t count_events(const fake_platform& os, const std::string& event) {
  // Counts exact matches in the event log, for instance how often "list /a/" occurs.
  return static_cast<std::size_t>(std::count(os.events.begin(), os.events.end(), event));
}

// A tie between equal files goes to the folder given first. A folder given again after its first
// mention adds nothing.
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
    // With y.pdf in /a and y.epub in /b, the epub is kept whichever folder is first.
    os.add_file("/b/y.epub");
    os.add_file("/b/z.epub");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = c.folders}), 0);
    // z.epub, alone, stays.
    EXPECT_EQ(os.printed, (lines{"删除:" + c.gone, "删除:/a/y.pdf"}));
    EXPECT_TRUE(os.exists("/b/z.epub"));
    EXPECT_EQ(count_events(os, "list /a/"), 1u) << "a folder given twice is walked once";
    // Each folder opens once, in the order first given.
    EXPECT_EQ(os.opened, (lines{c.folders[0] + "/", c.folders[1] + "/"})) << "and opened once";
  }
}

// /lib/zz lies inside /lib. Whichever is given first, it is listed only once.
TEST(SeveralFolders, AFolderInsideAnotherGivenOneIsWalkedOnce) {
  for (const lines& folders : {lines{"/lib", "/lib/zz"}, lines{"/lib/zz", "/lib"}}) {
    fake_platform os;
    os.add_file("/lib/aa/x.pdf");
    os.add_file("/lib/zz/x.pdf");
    os.add_file("/lib/zz/y.epub");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = folders}), 0);
    EXPECT_EQ(count_events(os, "list /lib/zz/"), 1u);
    // Found first, in the folder given first, the copy stays.
    const std::string gone = folders.front() == "/lib" ? "/lib/zz/x.pdf" : "/lib/aa/x.pdf";
    EXPECT_EQ(os.printed, lines{"删除:" + gone});
    EXPECT_TRUE(os.exists("/lib/zz/y.epub"));
    // Each given folder still opens, in the order given.
    EXPECT_EQ(os.opened, (lines{folders[0] + "/", folders[1] + "/"}));
  }
}

// One bad folder among three. It gets its line ahead of the removals, /a and /c are tidied, and
// the status is 1.
TEST(SeveralFolders, OneThatCannotBeTidiedGetsItsLineAndTheOthersGoOn) {
  const struct {
    const char* what;
    void (*order)(fake_platform&);
    lines printed;
    std::size_t errors;  // on standard error besides the summary
  } cases[] = {
      {"cannot be listed", [](fake_platform& os) { os.unlistable.insert("/bad"); }, {"无法访问所选目录:/bad"}, 0},
      {"is missing", [](fake_platform&) {}, {"无法访问所选目录:/bad"}, 0},
      {"is guarded", [](fake_platform& os) { os.guarded.insert("/bad"); }, {"无法访问所选目录:/bad"}, 1},
  };
  for (const auto& c : cases) {
    fake_platform os;
    // In the missing case nothing is added under /bad, so it does not exist.
    if (std::string(c.what) != "is missing") os.add_file("/bad/x.pdf");
    os.add_file("/a/x.epub");
    os.add_file("/a/x.pdf");
    os.add_file("/c/y.epub");
    os.add_file("/c/y.pdf");
    c.order(os);
    EXPECT_EQ(run(os, epub_first_formats, {.folders = {"/a", "/bad", "/c"}}), 1) << c.what;
    lines expected = c.printed;
    expected.insert(expected.end(), {"删除:/a/x.pdf", "删除:/c/y.pdf"});
    EXPECT_EQ(os.printed, expected) << c.what;
    // Apart from the guarded case's extra error, standard error holds only the summary.
    EXPECT_EQ(os.errors.size(), c.errors + 1) << c.what;
    if (std::string(c.what) != "is missing") {
      EXPECT_TRUE(os.exists("/bad/x.pdf")) << c.what;
    }
    // Only the folders that were tidied open.
    EXPECT_EQ(os.opened, (lines{"/a/", "/c/"})) << c.what;
  }
  // Not one of them: the run ends there, as with one folder.
  fake_platform os;
  os.add_file("/a/x.epub");
  os.unlistable = {"/a"};
  // With every folder failing there is nothing to tidy. Both lines are printed, the status is 1
  // and nothing opens.
  EXPECT_EQ(run(os, epub_first_formats, {.folders = {"/a", "/b"}}), 1);
  EXPECT_EQ(os.printed, (lines{"无法访问所选目录:/a", "无法访问所选目录:/b"}));
  EXPECT_TRUE(os.opened.empty());
}

// One unique file per folder, so nothing is removed. Windows open for the first five folders, and
// with seven folders standard error counts the two left shut.
TEST(SeveralFolders, AtMostFiveOpenAndTheRestAreCounted) {
  for (const std::size_t given : {1u, 5u, 7u}) {
    fake_platform os;
    lines folders;
    for (std::size_t k = 0; k < given; ++k) {
      folders.push_back("/f" + std::to_string(k));
      os.add_file(folders.back() + "/x" + std::to_string(k) + ".epub");
    }
    EXPECT_EQ(run(os, epub_first_formats, {.folders = folders}), 0);
    EXPECT_EQ(os.printed, lines{kNoDuplicates});
    lines opened;
    // Expected windows: folders 0 up to min(given, 5) - 1.
    for (std::size_t k = 0; k < std::min<std::size_t>(given, 5); ++k) opened.push_back(folders[k] + "/");
    EXPECT_EQ(os.opened, opened);
    EXPECT_EQ(os.errors, given > 5 ? lines{"另有 2 个目录没有打开。"} : lines{}) << given;
  }
}

// A curated library and a downloads folder to clean against it.
void library_and_downloads(fake_platform& os) {
  // Every size differs, so bytes reported in a run identify their file.
  os.add_file("/lib/a/x.epub", 1);
  os.add_file("/lib/b/y.pdf", 2);
  os.add_file("/lib/c/y.mobi", 3);
  os.add_file("/lib/d/v.epub", 4);  // with its twin in the library, both stay
  os.add_file("/lib/v.pdf", 5);
  os.add_file("/dl/x.epub", 10);  // the library has x: goes, even in the best format
  os.add_file("/dl/x.pdf", 20);
  os.add_file("/dl/y.epub", 30);  // better than the library's, but the library wins
  os.add_file("/dl/w.epub", 40);  // wholly outside: decided as always
  os.add_file("/dl/w.pdf", 50);
  os.add_file("/dl/u.txt", 60);  // alone: stays
}

// In every action the library's files, and the files outside it with no copy, stay. x.pdf in the
// downloads goes except in the preview.
TEST(KeptLibrary, EveryCopyOutsideGoesAndTheLibraryStaysWholeWhateverTheAction) {
  const struct {
    const char* what;
    run_options chosen;
    lines printed;
    bool changes;
  } cases[] = {
      {"delete",
       {.folders = {"/dl"}, .keep = {"/lib"}},
       {"删除:/dl/w.pdf", "删除:/dl/x.epub", "删除:/dl/x.pdf", "删除:/dl/y.epub"},
       true},
      {"trash",
       {.trash = true, .folders = {"/dl"}, .keep = {"/lib"}},
       {"移到回收站:/dl/w.pdf", "移到回收站:/dl/x.epub", "移到回收站:/dl/x.pdf", "移到回收站:/dl/y.epub"},
       true},
      {"preview",
       {.dry_run = true, .folders = {"/dl"}, .keep = {"/lib"}},
       {"保留:/dl/w.epub", "将删除:/dl/w.pdf", "保留:/lib/a/x.epub", "将删除:/dl/x.epub", "将删除:/dl/x.pdf",
        "保留:/lib/c/y.mobi", "将删除:/dl/y.epub"},
       false},
      // A kept library given after the folder, twice, and a library that
      // lies inside it: nothing changes in the order of things.
      {"delete, kept twice",
       {.folders = {"/dl"}, .keep = {"/lib", "/lib/a", "/lib"}},
       {"删除:/dl/w.pdf", "删除:/dl/x.epub", "删除:/dl/x.pdf", "删除:/dl/y.epub"},
       true},
  };
  for (const auto& c : cases) {
    fake_platform os;
    library_and_downloads(os);
    EXPECT_EQ(run(os, epub_first_formats, c.chosen), 0) << c.what;
    // Lines follow the groups in base-name order w, x, y. v, wholly inside the library, prints
    // nothing. The preview's keeper lines name library files as keepers of the download copies.
    EXPECT_EQ(os.printed, c.printed) << c.what;
    for (const char* kept :
         {"/lib/a/x.epub", "/lib/b/y.pdf", "/lib/c/y.mobi", "/lib/d/v.epub", "/lib/v.pdf", "/dl/w.epub", "/dl/u.txt"}) {
      EXPECT_TRUE(os.exists(kept)) << c.what << ": " << kept;
    }
    // Whether x.pdf is gone tells whether the action really changes files.
    EXPECT_EQ(os.exists("/dl/x.pdf"), !c.changes) << c.what;
    // The folder to tidy opens, the kept library does not: nothing changed there.
    EXPECT_EQ(os.opened, c.changes ? lines{"/dl/"} : lines{}) << c.what;
  }
}

TEST(KeptLibrary, AFolderToTidyInsideAKeptLibraryIsKeptAndAKeptOneInsideAFolderToo) {
  for (const auto& [folder, kept] : {std::pair{"/lib/sub", "/lib"}, std::pair{"/lib", "/lib/sub"}}) {
    fake_platform os;
    os.add_file("/lib/sub/x.epub");
    os.add_file("/lib/sub/x.pdf");
    os.add_file("/lib/x.mobi");
    EXPECT_EQ(run(os, epub_first_formats, {.folders = {folder}, .keep = {kept}}), 0) << folder;
    // In the kept library: all stay. Outside it: the copy goes.
    if (std::string(kept) == "/lib") {
      EXPECT_EQ(os.printed, lines{kNoDuplicates}) << folder;
    } else {
      EXPECT_EQ(os.printed, lines{"删除:/lib/x.mobi"}) << folder;
    }
    // The pdf in /lib/sub stays in both layouts.
    EXPECT_TRUE(os.exists("/lib/sub/x.pdf"));
    EXPECT_EQ(std::count_if(os.events.begin(), os.events.end(),
                            [](const std::string& e) { return e.starts_with("list /lib/sub"); }),
              1)
        << "walked once";
  }
}

// /lib/x.pdf is a kept link into the downloads, so its target /dl/x.pdf must stay. The other copy
// in /dl/sub goes.
TEST(KeptLibrary, AKeptLinkKeepsWhatItLeadsToOutside) {
  fake_platform os;
  os.add_file("/dl/x.pdf");
  os.add_file("/lib/x.epub");              // the keeper
  os.add_link("/lib/x.pdf", "/dl/x.pdf");  // kept too, a link into the downloads
  os.add_file("/dl/sub/x.pdf");
  EXPECT_EQ(run(os, epub_first_formats, {.folders = {"/dl"}, .keep = {"/lib"}}), 0);
  EXPECT_TRUE(os.exists("/dl/x.pdf")) << "the kept link must not be left broken";
  EXPECT_EQ(os.removed, lines{"/dl/sub/x.pdf"});
}

// The same folder given both as kept and to tidy is refused with status 2 before anything happens.
// This holds with a trailing slash, and for the relative "lib" resolved against the current
// folder.
TEST(KeptLibrary, AKeptLibraryGivenAsAFolderTooIsAUsageError) {
  for (const lines& args :
       {lines{"-k", "/lib", "/lib"}, lines{"/dl", "--keep=/lib/", "/lib"}, lines{"-k", "lib", "/lib"}}) {
    fake_platform os;
    // The current folder is "/", so "lib" resolves to /lib.
    os.current_folder = "/";
    library_and_downloads(os);
    lines arguments = {"bookcull"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    EXPECT_EQ(run_command_line(os, arguments, epub_first_formats), 2);
    ASSERT_EQ(os.errors.size(), 1u);
    EXPECT_NE(os.errors[0].find("是同一个目录或互相包含"), std::string::npos) << os.errors[0];
    EXPECT_TRUE(os.removed.empty());
    EXPECT_TRUE(os.printed.empty());
  }
}

// Random libraries and downloads, with links both ways and hard links, run
// with every action: nothing in the kept library is removed, moved or
// listed to go, every book of the library keeps every copy, and every book
// keeps a copy.
TEST(KeptLibrary, NothingInAKeptLibraryIsEverTouchedOnRandomTrees) {
  // Every failure message names its round and action, so the case can be run again alone.
  std::mt19937 random(20240515);
  const auto pick = [&](const auto& items) { return items[random() % items.size()]; };
  // The base names include one in Chinese. The formats include an upper-case EPUB and jpg, which
  // is no book.
  const lines bases = {"a", "b", "c", "红楼梦"};
  const lines formats = {"epub", "mobi", "pdf", "txt", "jpg", "EPUB"};
  // Every way a run acts, on each tree; -i is answered yes.
  const struct {
    const char* name;
    bool dry_run, trash, interactive, content;
  } actions[] = {
      {"delete", false, false, false, false},    {"preview", true, false, false, false},
      {"trash", false, true, false, false},      {"-i", false, false, true, false},
      {"-c, delete", false, false, false, true}, {"-c, -i", false, false, true, true},
  };
  // 400 rounds, each run with all six actions.
  for (int round = 0; round < 400; ++round) {
    for (const auto& action : actions) {
      // Reseeded with the round number for each action, so all six actions build the identical
      // tree in a round.
      std::mt19937 same(static_cast<unsigned>(round));
      random = same;
      fake_platform os;
      // Folders nested inside both the library and the downloads.
      lines folders = {"/lib", "/lib/s", "/dl", "/dl/s", "/dl/s/t"};
      for (const std::string& folder : folders) os.add_folder(folder);
      lines files;
      std::set<std::string> books;
      // Between 3 and 12 attempts per tree.
      for (int i = 0, count = 3 + static_cast<int>(random() % 10); i < count; ++i) {
        const std::string base = pick(bases);
        const std::string path = pick(folders) + "/" + base + "." + pick(formats);
        // A path already taken is skipped, so a tree may hold fewer files.
        if (os.exists(path)) continue;
        // Once a file exists, one draw in six makes a link and one in six a hard link to an
        // earlier path. Otherwise it is a regular file with one of three contents.
        const auto kind = static_cast<unsigned>(random() % 6);
        if (kind == 0 && !files.empty()) {
          os.add_link(path, pick(files));
        } else if (kind == 1 && !files.empty()) {
          os.add_hard_link(path, pick(files));
        } else {
          // A few contents, so that with -c files of other names are copies too.
          os.add_file_with(path, "bytes " + std::to_string(random() % 3));
        }
        files.push_back(path);
        books.insert(base);
      }
      // One round in four links the downloads to the library's sub-folder.
      if (random() % 4 == 0) os.add_link("/dl/alias", "/lib/s");  // the library reached from the downloads
      run_options chosen{.folders = {"/dl"}, .keep = {"/lib"}};
      // Part of the library left out by -x, and so reached first (or only)
      // through the downloads' link, or not at all.
      if (random() % 3 == 0) chosen.exclude = {"s"};
      chosen.dry_run = action.dry_run;
      chosen.trash = action.trash;
      chosen.interactive = action.interactive;
      chosen.content = action.content;
      // -i is answered yes.
      os.replies = {"y"};
      run(os, epub_first_formats, chosen);
      const std::string seed = "round " + std::to_string(round) + ", " + action.name;
      for (const std::string& path : files) {
        // Every library path, whether file or link, still exists.
        if (path.starts_with("/lib/")) {
          EXPECT_TRUE(os.exists(path)) << seed << ": " << path;
        }
      }
      // No library path was removed, trashed or forced.
      for (const lines* acted : {&os.removed, &os.trashed, &os.forced}) {
        for (const std::string& path : *acted) EXPECT_FALSE(path.starts_with("/lib/")) << seed << ": " << path;
      }
      for (const std::string& line : os.printed) {
        EXPECT_FALSE(line.starts_with("将删除:/lib/")) << seed << ": " << line;
        // No line names a path through the alias: files reached that way belong to the library.
        EXPECT_EQ(line.find(":/dl/alias/"), std::string::npos) << seed << ": " << line;
      }
      // Every book keeps a copy (with -c a copy may go by another name).
      for (const std::string& base : books) {
        // With -c a book's copy may survive under another base name, so the name check is skipped.
        if (chosen.content) break;
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const std::string& path) {
                                  // Matches files whose name, after the last '/', starts with the
                                  // base followed by a dot.
                                  return os.exists(path) && path.substr(path.rfind('/') + 1).starts_with(base + ".");
                                }))
            << seed << ": " << base;
      }
    }
  }
}

// Where a folder really lies decides what may become of its files, not
// the way the walk reached it: through every action, a kept library's
// files stay however they are reached, a folder outside the chosen ones is
// only read, and the desktop's trash is never walked.
TEST(KeptLibrary, WhereAFolderReallyLiesDecidesWhetherItsFilesMayGo) {
  // For each tree, with links shown and hidden and for each action: stay paths survive and appear
  // only on keeper lines, go paths are exactly what went, and said appears once on standard error,
  // or else no outside-link warning appears.
  enum class action { remove, trash, preview, ask };
  const struct {
    action how;
    const char* name;
  } actions[] = {
      {action::remove, "delete"}, {action::trash, "trash"}, {action::preview, "preview"}, {action::ask, "-i"}};
  const struct {
    const char* what;
    std::function<void(fake_platform&)> tree;
    run_options chosen;
    lines stay;        // never removed, trashed, or listed to go
    lines go;          // removed by a real run (listed to go in a preview)
    std::string said;  // on standard error, when not empty
    // Also with links to folders listed as folders (then a folder whose
    // place cannot be told is what its parent is: nothing says it is a link).
    bool hidden_too = true;
  } cases[] = {
      {"a kept library's left-out part reached through a link",
       [](fake_platform& os) {
         os.add_file("/K/book.epub");
         os.add_file("/K/drafts/book.mobi");
         // /F/link leads into the left-out drafts. Reached that way, book.mobi still belongs to
         // the library and stays.
         os.add_link("/F/link", "/K/drafts");
       },
       {.folders = {"/F"}, .keep = {"/K"}, .exclude = {"drafts"}},
       {"/K/drafts/book.mobi", "/K/book.epub"},
       {}},
      {"a kept library's unlistable part reached through a link",
       [](fake_platform& os) {
         os.add_file("/K/book.epub");
         os.add_file("/K/x/sub/book.mobi");
         // /K/x cannot be listed, yet its sub-folder reached through /F/link still counts as
         // inside /K. /F/book.txt goes against the library's copies.
         os.unlistable.insert("/K/x");
         os.add_link("/F/link", "/K/x/sub");
         os.add_file("/F/book.txt");
       },
       {.folders = {"/F"}, .keep = {"/K"}},
       {"/K/x/sub/book.mobi", "/K/book.epub"},
       {"/F/book.txt"}},
      {"a kept library's left-out part takes no part",
       [](fake_platform& os) {
         os.add_file("/K/drafts/book.mobi");
         // /K/drafts is left out and /F/book.epub has nothing to match, so both stay.
         os.add_file("/F/book.epub");
       },
       {.folders = {"/F"}, .keep = {"/K"}, .exclude = {"drafts"}},
       {"/K/drafts/book.mobi", "/F/book.epub"},
       {}},
      {"a link in a kept library's left-out part keeps its target",
       [](fake_platform& os) {
         os.add_file("/F/x.epub");
         os.add_file("/F/x.mobi");
         // The left-out sub-folder's link still keeps its target x.mobi, which would otherwise go
         // against x.epub.
         os.add_link("/K/sub/mine.mobi", "/F/x.mobi");
         os.add_file("/K/a.epub");
       },
       {.folders = {"/F"}, .keep = {"/K"}, .exclude = {"sub"}},
       {"/F/x.mobi", "/F/x.epub"},
       {}},
      {"a link out of the chosen folder is only read",
       [](fake_platform& os) {
         os.add_file("/usr/share/doc/a/README.txt");
         os.add_file("/usr/share/doc/b/README.txt");
         os.add_file("/usr/share/doc/y.epub");
         // /L/docs leads outside /L. Its files count in comparisons but never go. y.txt goes
         // because /usr/share/doc/y.epub is its keeper.
         os.add_link("/L/docs", "/usr/share/doc");
         os.add_file("/L/x.epub");
         os.add_file("/L/x.txt");
         os.add_file("/L/y.txt");
       },
       {.folders = {"/L"}},
       {"/usr/share/doc/a/README.txt", "/usr/share/doc/b/README.txt", "/usr/share/doc/y.epub", "/L/x.epub"},
       {"/L/x.txt", "/L/y.txt"},  // y.txt: its copy outside is a keeper
       "这个链接通向所选目录之外，其中的文件只用来比较，一个也不删除:/L/docs"},
      {"a link from one chosen folder into another is tidied as that one",
       [](fake_platform& os) {
         os.add_file("/A/x.epub");
         // to-b leads into /B, itself a chosen folder, so x.pdf there goes against /A/x.epub and
         // no outside warning is given.
         os.add_link("/A/to-b", "/B/sub");
         os.add_file("/B/sub/x.pdf");
       },
       {.folders = {"/A", "/B"}},
       {"/A/x.epub"},
       {"/B/sub/x.pdf"}},
      {"where a linked folder lies cannot be told: only read",
       [](fake_platform& os) {
         os.add_file("/F/x.epub");
         os.add_file("/F/real/x.pdf");
         os.add_link("/F/link", "/F/real");
         os.add_link("/F/a-link", "/F/real");
         // placeless makes the place of /F/real unknown, so its file is only read. The warning
         // names /F/a-link once. This case runs only with links shown.
         os.placeless.insert("/F/real");
       },
       {.folders = {"/F"}},
       {"/F/x.epub", "/F/real/x.pdf"},
       {},
       "这个链接通向所选目录之外，其中的文件只用来比较，一个也不删除:/F/a-link",
       false},
      {"a volume's trash is never walked",
       [](fake_platform& os) {
         // Trash folders shaped .Trash-<number> and .Trash/<number> are not walked. Their files
         // neither keep nor go, and novel.mobi keeps novel.txt out of the .Trashy folder.
         os.add_file("/F/.Trash-0/files/x.mobi");
         os.add_file("/F/.Trash-0/files/x.epub");
         os.add_file("/F/.Trash/1000/files/novel.epub");
         os.add_file("/F/.Trash-1000/files/novel.epub");
         os.add_file("/F/books/novel.mobi");
         os.add_file("/F/.Trashy/novel.txt");  // not a trash
       },
       {.folders = {"/F"}},
       {"/F/.Trash-0/files/x.mobi", "/F/.Trash-0/files/x.epub", "/F/.Trash-1000/files/novel.epub",
        "/F/.Trash/1000/files/novel.epub", "/F/books/novel.mobi"},
       {"/F/.Trashy/novel.txt"}},
      {"the home trash is never walked",
       [](fake_platform& os) {
         os.add_file("/F/data/Trash/files/novel.epub");
         os.add_file("/F/books/novel.mobi");
         // os.trash names the home trash, which is not walked either.
         os.trash = {"/F/data/Trash"};
       },
       {.folders = {"/F"}},
       {"/F/data/Trash/files/novel.epub", "/F/books/novel.mobi"},
       {}},
  };
  for (const auto& c : cases) {
    // Links to folders listed as links, or as the folders they lead to.
    for (const bool hidden : {false, true}) {
      // Cases with hidden_too false run only with links shown.
      if (hidden && !c.hidden_too) continue;
      for (const auto& [how, name] : actions) {
        const std::string what = std::string(c.what) + ", " + name + (hidden ? ", hidden" : "");
        fake_platform os;
        os.hide_links = hidden;
        c.tree(os);
        run_options chosen = c.chosen;
        chosen.trash = how == action::trash;
        chosen.dry_run = how == action::preview;
        chosen.interactive = how == action::ask;
        os.replies = {"y"};
        run(os, epub_first_formats, chosen);
        for (const std::string& path : c.stay) {
          EXPECT_TRUE(os.exists(path)) << what << ": " << path;
          for (const lines* acted : {&os.removed, &os.trashed, &os.forced}) {
            EXPECT_EQ(std::count(acted->begin(), acted->end(), path), 0) << what << ": " << path;
          }
          for (const std::string& line : os.printed) {
            // A stay path may appear only on a 保留 line.
            EXPECT_FALSE(line.ends_with(":" + path) && !line.starts_with("保留:")) << what << ": " << line;
          }
        }
        // What went, by where it really was; a preview lists as many.
        const std::size_t listed = static_cast<std::size_t>(std::count_if(
            os.printed.begin(), os.printed.end(), [](const std::string& line) { return line.starts_with("将删除:"); }));
        // Trash runs are judged by what went to the trash; the others by what was removed.
        const lines& went = how == action::trash ? os.trashed : os.removed;
        if (how == action::preview) {
          // A preview must list as many files as a real run removes, and remove none.
          EXPECT_EQ(listed, c.go.size()) << what;
          EXPECT_TRUE(went.empty()) << what;
        } else {
          // Compared as sets: the order of removal is not part of this test.
          EXPECT_EQ(std::set<std::string>(went.begin(), went.end()), std::set<std::string>(c.go.begin(), c.go.end()))
              << what;
        }
        // With no expected message, no line may carry the outside-link warning.
        if (!std::string(c.said).empty()) {
          EXPECT_EQ(std::count(os.errors.begin(), os.errors.end(), c.said), 1) << what;
        } else {
          // A kept library, or a chosen folder, reached through a link is no
          // folder outside.
          for (const std::string& line : os.errors) {
            EXPECT_FALSE(line.starts_with("这个链接通向所选目录之外")) << what << ": " << line;
          }
        }
      }
    }
  }
}

// A kept library that cannot be used, or that is a folder to tidy too,
// however either is named, stops the run before anything is looked at.
TEST(KeptLibrary, AKeptLibraryThatCannotBeUsedOrOverlapsAFolderStopsTheRun) {
  // Kept libraries that cannot be used: a missing path, a file, an unlistable folder, the guarded
  // root, and overlaps with the folder to tidy, either direct or through the /alias link.
  const struct {
    lines args;
    std::string said;
  } cases[] = {
      {{"-k", "/books/kep", "/books"}, "“/books/kep” 无法使用"},
      {{"-k", "/books/keep/a.mobi", "/books"}, "“/books/keep/a.mobi” 无法使用"},
      {{"-k", "/books/locked", "/books"}, "“/books/locked” 无法使用"},
      {{"-k", "/", "/books"}, "是整个文件系统的根目录、用户主目录或系统目录，不能当作书库"},
      {{"-k", "/books", "/books/keep"}, "是同一个目录或互相包含"},
      {{"-k", "/books/keep", "/books"}, "是同一个目录或互相包含"},
      {{"-k", "/alias", "/books"}, "是同一个目录或互相包含"},
      {{"-k", "/alias/keep", "/books"}, "是同一个目录或互相包含"},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.add_file("/books/keep/a.mobi");
    os.add_file("/books/a.epub");
    os.add_file("/books/b.epub");
    os.add_file("/books/b.txt");
    os.add_folder("/books/locked");
    os.unlistable.insert("/books/locked");
    os.add_link("/alias", "/books");
    os.guarded = {"/"};
    lines arguments = {"bookcull"};
    arguments.insert(arguments.end(), c.args.begin(), c.args.end());
    // Status 2, with the kept path shown in the failure message.
    EXPECT_EQ(run_command_line(os, arguments, epub_first_formats), 2) << c.args[1];
    ASSERT_EQ(os.errors.size(), 1u) << c.args[1];
    EXPECT_NE(os.errors[0].find(c.said), std::string::npos) << os.errors[0];
    EXPECT_TRUE(os.removed.empty()) << c.args[1];
    EXPECT_TRUE(os.printed.empty()) << c.args[1];
    // Nothing was looked at: no file, no folder to tidy walked.
    for (const std::string& event : os.events) {
      // No file was statted, and /books/keep/a.mobi was never listed.
      EXPECT_FALSE(event.starts_with("status ") || event.starts_with("list /books/keep/a")) << event;
    }
  }
}

// -p moves the named formats to the top, and the rest keep the build's order. -V still prints the
// build's own version line, naming its own first format.
TEST(Prefer, TheRowsGivenComeFirstOnBothBuildsAndTheVersionStaysTheBuilds) {
  const struct {
    const format_table* build;
    std::string list;
    lines files;
    std::string kept;
  } cases[] = {
      {&epub_first_formats, "pdf", {"x.epub", "x.pdf", "x.mobi"}, "x.pdf"},
      {&mobi_first_formats, "pdf", {"x.epub", "x.pdf", "x.mobi"}, "x.pdf"},
      // The build's order for the rest: EPUB first here, MOBI first there.
      {&epub_first_formats, "txt", {"x.mobi", "x.epub"}, "x.epub"},
      {&mobi_first_formats, "txt", {"x.epub", "x.mobi"}, "x.mobi"},
      {&epub_first_formats, "mobi,epub", {"x.epub", "x.mobi"}, "x.mobi"},
      // Both forms of each token, and the substring rule, as always.
      {&epub_first_formats, "html", {"x.docx", "x.XHTML"}, "x.XHTML"},
      {&mobi_first_formats, "doc,html", {"x.xhtml", "x.DOCX"}, "x.DOCX"},
  };
  for (const auto& c : cases) {
    fake_platform os;
    for (const std::string& file : c.files) os.add_file("/lib/" + file);
    // The folder comes from the command line, so nothing is asked.
    EXPECT_EQ(run_command_line(os, {"bookcull", "-p", c.list, "/lib"}, *c.build), 0);
    for (const std::string& file : c.files)
      EXPECT_EQ(os.exists("/lib/" + file), file == c.kept) << c.list << ": " << file;

    fake_platform version;
    EXPECT_EQ(run_command_line(version, {"bookcull", "-p", c.list, "-V"}, *c.build), 0);
    // The version line is the build's, unchanged by -p.
    EXPECT_EQ(version.printed, lines{version_line(*c.build)});
    EXPECT_NE(version.printed[0].find(std::string(c.build->front().upper) + " 优先"), std::string::npos);
  }
}

// The names agree on their first 70,000 bytes, more than 65535, so only the bytes after that tell
// one book from the other.
TEST(RunFlow, NamesLongerThan65535BytesAreToldApartByTheirWholeText) {
  // Two books whose names share their first 70,000 bytes and differ after
  // them, and one book in two formats under a name as long.
  const std::string head(70000, 'a');
  // one and other are different books that differ only after the long head. book and copy are one
  // book in two formats.
  const std::string one = "/lib/" + head + "1.epub", other = "/lib/" + head + "2.pdf";
  const std::string book = "/lib/" + head + ".epub", copy = "/lib/" + head + ".pdf";
  const struct {
    const char* what;
    run_options chosen;
    lines printed;
    bool copy_goes;
  } cases[] = {
      {"delete", {.folders = {"/lib"}}, {"删除:" + copy}, true},
      {"trash", {.trash = true, .folders = {"/lib"}}, {"移到回收站:" + copy}, true},
      {"preview", {.dry_run = true, .folders = {"/lib"}}, {"保留:" + book, "将删除:" + copy}, false},
      {"-i", {.interactive = true, .folders = {"/lib"}}, {"保留:" + book, "将删除:" + copy, "删除:" + copy}, true},
  };
  for (const auto& c : cases) {
    fake_platform os;
    // All four files are one byte long.
    for (const std::string& path : {one, other, book, copy}) os.add_file(path, 1);
    os.replies = {"y"};
    EXPECT_EQ(run(os, epub_first_formats, c.chosen), 0) << c.what;
    EXPECT_EQ(os.printed, c.printed) << c.what;
    EXPECT_TRUE(os.exists(one)) << c.what;
    EXPECT_TRUE(os.exists(other)) << c.what;
    EXPECT_TRUE(os.exists(book)) << c.what;
    EXPECT_EQ(os.exists(copy), !c.copy_goes) << c.what;
  }
}

// Only a yes lets the files go: y or yes in any case, or 是, with surrounding spaces allowed,
// including the ideographic space. Anything else, or the end of input, keeps the files, and the
// status is 0 either way.
TEST(Interactive, OneQuestionAndOnlyAYesLetsExactlyTheListedFilesGo) {
  const struct {
    std::optional<std::string> reply;
    bool yes;
  } replies[] = {
      {"y", true},         {"Y", true},     {" yes\t", true},      {"YES\r", true}, {"是", true},
      {"\u3000是 ", true}, {"", false},     {"n", false},          {"no", false},   {"yess", false},
      {"y y", false},      {"是的", false}, {std::nullopt, false},  // the end of input, or Ctrl-C
  };
  for (const bool trash : {false, true}) {
    for (const auto& r : replies) {
      fake_platform os;
      os.add_file("/lib/x.epub", 1);
      os.add_file("/lib/x.pdf", 1000);
      os.add_file("/lib/y.mobi", 1);
      os.add_file("/lib/y.txt", 234);
      os.replies = {r.reply};
      const std::string shown = r.reply.value_or("(none)") + (trash ? " trash" : "");
      EXPECT_EQ(run(os, epub_first_formats, {.trash = trash, .interactive = true, .folders = {"/lib"}}), 0) << shown;
      // One question, naming 2 files of 1000 + 234 = 1234 bytes, shown as 1.2 kB.
      EXPECT_EQ(os.questions,
                lines{std::string("确认") + (trash ? "移到回收站" : "删除") + "以上 2 个文件（共 1.2 kB）？[y/N] "})
          << shown;
      const std::string would = trash ? "将移到回收站:" : "将删除:";
      // The preview lines always come first. The lines of the real actions follow only after a
      // yes.
      lines expected = {"保留:/lib/x.epub", would + "/lib/x.pdf", "保留:/lib/y.mobi", would + "/lib/y.txt"};
      if (r.yes) {
        const std::string done = trash ? "移到回收站:" : "删除:";
        expected.insert(expected.end(), {done + "/lib/x.pdf", done + "/lib/y.txt"});
      }
      EXPECT_EQ(os.printed, expected) << shown;
      EXPECT_EQ(os.exists("/lib/x.pdf"), !r.yes) << shown;
      EXPECT_EQ(os.exists("/lib/y.txt"), !r.yes) << shown;
      // The window opens only when something was done.
      EXPECT_EQ(os.opened, r.yes ? lines{"/lib/"} : lines{}) << shown;
      // The question comes after the last line of the preview, before the first removal.
      const auto asked =
          std::find_if(os.events.begin(), os.events.end(), [](const std::string& e) { return e.starts_with("ask "); });
      const auto first_removal = std::find_if(os.events.begin(), os.events.end(), [](const std::string& e) {
        return e.starts_with("remove ") || e.starts_with("trash ");
      });
      // When nothing was removed, first_removal is the end of the log, so the question still comes
      // before it.
      EXPECT_LT(asked, first_removal) << shown;
    }
  }
}

// A preview says what the run it previews would do: with -t, move to the
// trash, in its lines and its closing summary. --json keeps its events.
TEST(Preview, SaysTheTrashWhenTheRunWouldTrash) {
  // Each case answers no wherever it is asked, so nothing goes and the output is the preview
  // alone.
  const struct {
    const char* what;
    run_options chosen;
    lines printed;
    std::string summary;
  } cases[] = {
      {"preview",
       {.dry_run = true},
       {"保留:/lib/x.epub", "将删除:/lib/x.pdf"},
       "预览：若真的整理，将删除 1 组重复，1 个文件，共 1.0 kB。"},
      {"preview, trash",
       {.dry_run = true, .trash = true},
       {"保留:/lib/x.epub", "将移到回收站:/lib/x.pdf"},
       "预览：若真的整理，将移到回收站 1 组重复，1 个文件，共 1.0 kB。"},
      {"-i",
       {.interactive = true},
       {"保留:/lib/x.epub", "将删除:/lib/x.pdf"},
       "预览：若真的整理，将删除 1 组重复，1 个文件，共 1.0 kB。"},
      {"-i, trash",
       {.trash = true, .interactive = true},
       {"保留:/lib/x.epub", "将移到回收站:/lib/x.pdf"},
       "预览：若真的整理，将移到回收站 1 组重复，1 个文件，共 1.0 kB。"},
      {"preview, trash, json",
       {.dry_run = true, .trash = true, .json = true},
       {R"({"bytes":1,"event":"keep","group":1,"path":"/lib/x.epub"})",
        R"({"bytes":1000,"event":"would_delete","group":1,"path":"/lib/x.pdf"})",
        R"({"action":"preview","bytes":1000,"event":"summary","files":1,"groups":1})"},
       "预览：若真的整理，将移到回收站 1 组重复，1 个文件，共 1.0 kB。"},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.add_file("/lib/x.epub", 1);
    os.add_file("/lib/x.pdf", 1000);
    // The reply is no wherever a question comes.
    os.replies = {"n"};
    run_options chosen = c.chosen;
    chosen.folders = {"/lib"};
    EXPECT_EQ(run(os, epub_first_formats, chosen), 0) << c.what;
    // In the JSON case the lines are compared as text: keys in alphabetical order and no spaces.
    // The run that would trash still reports would_delete and preview.
    EXPECT_EQ(os.printed, c.printed) << c.what;
    EXPECT_EQ(os.errors, lines{c.summary}) << c.what;
    EXPECT_TRUE(os.exists("/lib/x.pdf")) << c.what;
  }
}

// During the preview b.epub cannot be statted, so set b is never listed. At the question it
// becomes readable and a.epub disappears.
TEST(Interactive, WhatChangesWhileTheQuestionWaitsIsCheckedAgainAndNothingUnlistedGoes) {
  fake_platform os;
  os.add_file("/lib/a.epub");
  os.add_file("/lib/a.pdf");  // listed, and its keeper goes away while the question waits
  os.add_file("/lib/b.epub");
  os.add_file("/lib/b.pdf");  // not listed: its keeper could not be looked at during the preview
  os.add_file("/lib/c.epub");
  os.add_file("/lib/c.pdf");  // listed, and goes
  os.unstatable = {"/lib/b.epub"};
  os.replies = {"y"};
  os.on_event = [&os](const std::string& event) {
    if (!event.starts_with("ask ")) return;
    os.unstatable.clear();
    os.take_away("/lib/a.epub");
  };
  // Status 1, because a.pdf stayed.
  EXPECT_EQ(run(os, epub_first_formats, {.interactive = true, .folders = {"/lib"}}), 1);
  EXPECT_EQ(os.printed, (lines{"保留:/lib/a.epub", "将删除:/lib/a.pdf", "保留:/lib/c.epub", "将删除:/lib/c.pdf",
                               "删除:/lib/c.pdf"}));
  EXPECT_TRUE(os.exists("/lib/a.pdf")) << "its keeper is gone: it stays";
  EXPECT_TRUE(os.exists("/lib/b.pdf")) << "never listed: never removed";
  // Only c.pdf was removed.
  EXPECT_EQ(os.removed, lines{"/lib/c.pdf"});
}

// -i with no duplicates asks nothing. -i without a terminal is a usage error before anything
// happens.
TEST(Interactive, NoDuplicateNoQuestionAndNoTerminalAUsageError) {
  fake_platform os;
  os.add_file("/lib/x.epub");
  os.add_file("/lib/y.epub");
  EXPECT_EQ(run_command_line(os, {"bookcull", "-i", "/lib"}, epub_first_formats), 0);
  EXPECT_EQ(os.printed, lines{kNoDuplicates});
  EXPECT_TRUE(os.questions.empty());

  fake_platform without;
  // No terminal to ask on.
  without.terminal = false;
  without.add_file("/lib/x.epub");
  without.add_file("/lib/x.pdf");
  EXPECT_EQ(run_command_line(without, {"bookcull", "-i", "/lib"}, epub_first_formats), 2);
  ASSERT_EQ(without.errors.size(), 1u);
  EXPECT_NE(without.errors[0].find("没有终端"), std::string::npos);
  EXPECT_TRUE(without.printed.empty());
  EXPECT_TRUE(without.questions.empty());
  EXPECT_TRUE(without.exists("/lib/x.pdf"));
}

}  // namespace
}  // namespace bookcull
