// Comparing contents (-c) on the in-memory platform: trees of files with
// contents through every action, what is read, and files that change or
// cannot be read while the run goes on; and on real trees, on the threads
// of a pool against one thread.
#include "content.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "folders.h"
#include "keeper.h"
#include "messages.h"
#include "platform/posix/posix.h"
#include "recording_platform.h"
#include "run_flow.h"
#include "scan.h"
#include "temp_dir.h"
#include "util/work_pool.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

constexpr const char* kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
const std::string kDiffers = "内容不同，保留:";
const std::string kUnreadable = "无法读取，本次当作与任何文件都不同:";
const std::string kChanged = "读过内容之后已被改动或移走，不删除:";

// One file of a tree: its path, its bytes, and what is special about it.
struct tree_file {
  std::string path;
  std::string content;
  std::string hard_link_of;  // when set, a hard link to that file (content unused)
  bool offline = false;      // its data is elsewhere
  bool unopenable = false;   // open_file fails
};

// What becomes of one set: its keeper, the members that stay beside it
// because they have its name and format and their bytes differ (said on
// standard error) or cannot be told, and those that go, each in sorted
// order. A member that stays beside it and keeps a set of its own is
// listed there, as that set's keeper.
struct group_outcome {
  std::string keeper;
  lines differs;
  lines unknown;
  lines gone;
};

struct tree_case {
  const char* what;
  std::vector<tree_file> files;
  bool books_only;
  std::vector<group_outcome> groups;  // none: the congratulating line
  lines other_errors;                 // beside the "内容不同" lines, first
  int status;
};

enum class action { remove, trash, preview, confirm };  // confirm: -i, answered yes

// The lines that close a run on standard error, with what went.
bool is_summary(const std::string& line) {
  return line.starts_with("预览：") || line.starts_with("已删除 ") || line.starts_with("已移到回收站 ");
}

void build(fake_platform& os, const std::vector<tree_file>& files) {
  os.answer = "/lib";
  os.add_folder("/lib");
  for (const tree_file& file : files) {
    if (!file.hard_link_of.empty()) {
      os.add_hard_link(file.path, file.hard_link_of);
    } else {
      os.add_file_with(file.path, file.content);
    }
    if (file.offline) os.offline.insert(file.path);
    if (file.unopenable) os.unopenable.insert(file.path);
  }
}

const std::vector<tree_case>& tree_cases() {
  static const std::vector<tree_case> cases = {
      {"a copy's mark loses, wherever it was found",
       {{"/lib/a/Book (1).epub", "same"},
        {"/lib/b/Book.epub", "same"},
        {"/lib/Book - 副本.epub", "same"},
        {"/lib/Abc (1).epub", "other"},
        {"/lib/Zed.epub", "other"}},
       false,
       {{"/lib/Zed.epub", {}, {}, {"/lib/Abc (1).epub"}},
        {"/lib/b/Book.epub", {}, {}, {"/lib/a/Book (1).epub", "/lib/Book - 副本.epub"}}},
       {},
       0},
      {"volumes that differ are no copies",
       {{"/lib/三体 (1).epub", "volume 1"}, {"/lib/三体 (2).epub", "volume 2"}, {"/lib/三体 (3).epub", "volume 3!"}},
       false,
       {},
       {},
       0},
      {"a renamed copy goes for its twin, and its own name's other format stays: no twin, no sibling stays",
       {{"/lib/三体.epub", "the book"},
        {"/lib/三体.pdf", "as pdf"},
        {"/lib/dl/三体 (1).epub", "the book"},
        {"/lib/dl/三体 (1).mobi", "as mobi"}},
       false,
       {{"/lib/三体.epub", {}, {}, {"/lib/三体.pdf", "/lib/dl/三体 (1).epub"}}},
       {},
       0},
      {"a chain of other files never takes a book's only copy",
       {{"/lib/A.epub", "book A"},
        {"/lib/A.txt", "placeholder"},
        {"/lib/B.txt", "placeholder"},
        {"/lib/B.mobi", "book B"}},
       false,
       {{"/lib/A.epub", {}, {}, {"/lib/A.txt"}}, {"/lib/B.mobi", {}, {}, {"/lib/B.txt"}}},
       {},
       0},
      {"a copy's other format tied only through the copy stays",
       {{"/lib/Book.epub", "x"}, {"/lib/Book (1).epub", "x"}, {"/lib/Book (1).pdf", "the pdf"}},
       false,
       {{"/lib/Book.epub", {}, {}, {"/lib/Book (1).epub"}}},
       {},
       0},
      {"one format by the table: doc and docx, epub and kepub; two unknown ones equal but for case",
       {{"/lib/a.doc", "one"},
        {"/lib/a.docx", "two!"},
        {"/lib/b.epub", "three"},
        {"/lib/b.kepub", "four!!"},
        {"/lib/b.txt", "as text"},
        {"/lib/c.jpg", "five"},
        {"/lib/c.JPG", "sixty"}},
       false,
       {{"/lib/a.doc", {"/lib/a.docx"}, {}, {}},
        {"/lib/b.epub", {"/lib/b.kepub"}, {}, {"/lib/b.txt"}},
        {"/lib/c.JPG", {"/lib/c.jpg"}, {}, {}}},
       {},
       0},
      {"the same name and format with other bytes stays",
       {{"/lib/Dune.epub", "1965"},
        {"/lib/Dune.txt", "as text"},
        {"/lib/a/Dune.EPUB", "1984"},
        {"/lib/b/Dune.epub", "1965"},
        {"/lib/c/Dune.epub", "2021 edition"}},
       false,
       {{"/lib/a/Dune.EPUB", {"/lib/Dune.epub", "/lib/c/Dune.epub"}, {}, {"/lib/Dune.txt"}},
        {"/lib/Dune.epub", {}, {}, {"/lib/b/Dune.epub"}}},
       {},
       0},
      {"empty files are no copies of each other, but two empty ones of a name are the same",
       {{"/lib/x.epub", ""}, {"/lib/y.epub", ""}, {"/lib/e.epub", ""}, {"/lib/a/e.epub", ""}},
       false,
       {{"/lib/a/e.epub", {}, {}, {"/lib/e.epub"}}},
       {},
       0},
      {"a hard link is the same file, no copy of itself",
       {{"/lib/x.epub", "linked"},
        {"/lib/y.pdf", "", "/lib/x.epub"},
        {"/lib/z.epub", "z"},
        {"/lib/a/z.epub", "", "/lib/z.epub"}},
       false,
       {{"/lib/a/z.epub", {}, {}, {}}},
       {},
       0},
      {"a file that cannot be read is like no other, and stays",
       {{"/lib/u.epub", "same"},
        {"/lib/a/u.epub", "same", "", false, true},
        {"/lib/r.epub", "same"},
        {"/lib/other.pdf", "same", "", false, true}},
       false,
       {{"/lib/r.epub", {}, {}, {"/lib/u.epub"}}},
       {kUnreadable + "/lib/other.pdf", kUnreadable + "/lib/a/u.epub"},
       1},
      {"a file whose data is elsewhere is never read nor deleted as a copy",
       {{"/lib/c.epub", "cloud"},
        {"/lib/cloud.epub", "cloud", "", true},
        {"/lib/d.epub", "cloud"},
        {"/lib/n.epub", "by name"},
        {"/lib/a/n.epub", "by name", "", true},
        {"/lib/n.pdf", "by name!", "", true}},
       false,
       {{"/lib/c.epub", {}, {}, {"/lib/d.epub"}}, {"/lib/a/n.epub", {}, {"/lib/n.epub"}, {"/lib/n.pdf"}}},
       {"有 2 个文件的数据不在本机（如网盘的占位文件）：没有读取，只比较了大小，不当作副本删除。"},
       0},
      {"with -b only books take part, by name and by content",
       {{"/lib/n.epub", "N"}, {"/lib/n copy.jpg", "N"}, {"/lib/m.pdf", "M"}, {"/lib/m.jpg", "M"}},
       true,
       {},
       {},
       0},
      {"without -b the same files make groups",
       {{"/lib/n.epub", "N"}, {"/lib/n copy.jpg", "N"}, {"/lib/m.pdf", "M"}, {"/lib/m.jpg", "M"}},
       false,
       {{"/lib/m.pdf", {}, {}, {"/lib/m.jpg"}}, {"/lib/n.epub", {}, {}, {"/lib/n copy.jpg"}}},
       {},
       0},
  };
  return cases;
}

std::string head(action act) {
  return act == action::trash ? "移到回收站:" : act == action::preview ? "将删除:" : "删除:";
}

run_options options_for(action act) {
  return {.dry_run = act == action::preview,
          .trash = act == action::trash,
          .interactive = act == action::confirm,
          .content = true};
}

// The rule of -c, checked on a tree: every file of `went` has a file that
// stays that holds its very bytes (more than none), or has its base name and
// is in another format or holds its bytes. Never a chain of other files.
void expect_each_went_for_a_file_that_stays(const std::vector<tree_file>& files, const std::set<std::string>& went) {
  const auto bytes_of = [&files](const tree_file& file) {
    if (file.hard_link_of.empty()) return file.content;
    return std::find_if(files.begin(), files.end(), [&](const tree_file& f) { return f.path == file.hard_link_of; })
        ->content;
  };
  const auto name_of = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  const auto base_of = [&](const std::string& path) { return name_of(path).substr(0, name_of(path).rfind('.')); };
  const auto extension_of = [&](const std::string& path) { return name_of(path).substr(name_of(path).rfind('.') + 1); };
  for (const tree_file& gone : files) {
    if (!went.contains(gone.path)) continue;
    const bool justified = std::any_of(files.begin(), files.end(), [&](const tree_file& stays) {
      if (went.contains(stays.path)) return false;
      const bool same_bytes = bytes_of(stays) == bytes_of(gone);
      if (same_bytes && !bytes_of(gone).empty()) return true;
      return base_of(stays.path) == base_of(gone.path) &&
             (same_bytes || !same_format(extension_of(stays.path), extension_of(gone.path), epub_first_formats));
    });
    EXPECT_TRUE(justified) << gone.path << " went with no twin and no sibling that stays";
  }
}

TEST(ContentTrees, EveryRowThroughEveryAction) {
  for (const tree_case& c : tree_cases()) {
    for (const action act : {action::remove, action::trash, action::preview, action::confirm}) {
      SCOPED_TRACE(std::string(c.what) + ", " + head(act) + (act == action::confirm ? " (-i)" : ""));
      fake_platform os;
      build(os, c.files);
      os.replies = {"y"};
      run_options chosen = options_for(act);
      chosen.books_only = c.books_only;
      EXPECT_EQ(run(os, epub_first_formats, chosen), c.status);

      // The preview's lines (first, with -i), then the removal's.
      lines printed, errors = c.other_errors;
      std::set<std::string> gone, listed;
      std::set<std::string> keepers;
      for (const group_outcome& group : c.groups) keepers.insert(group.keeper);
      const std::vector<bool> passes = act == action::confirm   ? std::vector<bool>{true, false}
                                       : act == action::preview ? std::vector<bool>{true}
                                                                : std::vector<bool>{false};
      for (const bool previewing : passes) {
        for (const group_outcome& group : c.groups) {
          if (previewing) {
            printed.push_back("保留:" + group.keeper);
            for (const auto* stays : {&group.differs, &group.unknown}) {
              for (const std::string& path : *stays) {
                if (!keepers.contains(path)) printed.push_back("保留:" + path);
              }
            }
          }
          for (const std::string& path : group.differs) errors.push_back(kDiffers + path);
          for (const std::string& path : group.gone) {
            printed.push_back((previewing ? "将删除:" : head(act)) + path);
            (previewing ? listed : gone).insert(path);
          }
        }
      }
      if (c.groups.empty()) printed.push_back(kNoDuplicates);
      EXPECT_EQ(os.printed, printed);
      // The closing summary is on standard error too: left out here.
      lines shown_errors = os.errors;
      std::erase_if(shown_errors, is_summary);
      EXPECT_EQ(shown_errors, errors);
      for (const tree_file& file : c.files) EXPECT_EQ(os.exists(file.path), !gone.contains(file.path)) << file.path;
      expect_each_went_for_a_file_that_stays(c.files, act == action::preview ? listed : gone);
      if (act == action::confirm) {
        EXPECT_EQ(listed, gone) << "the run takes exactly what the preview listed";
      }
      for (const tree_file& file : c.files) {
        if (file.offline) {
          EXPECT_EQ(std::count(os.events.begin(), os.events.end(), "open " + file.path), 0) << file.path;
        }
      }
      EXPECT_EQ(os.open_files(), 0u);
    }
  }
}

// A link and the file it leads to, both going in one run: the run does not
// take the link's target gone by its own hand for a change, with or
// without -c, and a preview lists exactly what the run then removes.
TEST(ContentTrees, ALinkAndItsTargetGoingInOneRun) {
  const struct {
    const char* what;
    std::vector<tree_file> files;
    std::vector<std::pair<std::string, std::string>> links;  // path, target
    bool content;
    lines gone;  // in the order of their lines
  } cases[] = {
      {"a link to a copy's twin keeps that file, and its own twin goes",
       {{"/lib/Book.epub", "epub edition"}, {"/lib/Book.mobi", "same bytes"}, {"/lib/Other.txt", "same bytes"}},
       {{"/lib/link.pdf", "/lib/Book.mobi"}},
       true,
       {"/lib/Other.txt"}},
      {"the target goes first, then the link, its bytes read",
       {{"/lib/A.epub", "a"}, {"/lib/A.pdf", "p"}, {"/lib/Z.epub", "q"}},
       {{"/lib/A.txt", "/lib/A.pdf"}},
       true,
       {"/lib/A.pdf", "/lib/A.txt"}},
      {"the target in one set, the link in a later one",
       {{"/lib/A.epub", "a"}, {"/lib/A.pdf", "p"}, {"/lib/B.epub", "b"}, {"/lib/Z.epub", "q"}},
       {{"/lib/B.txt", "/lib/A.pdf"}},
       true,
       {"/lib/A.pdf", "/lib/B.txt"}},
      {"a link to a link: the nearer link goes first, then the farther one",
       {{"/lib/A.epub", "a"}, {"/lib/note.md", "p"}, {"/lib/Z.epub", "q"}},
       {{"/lib/A.pdf", "/lib/note.md"}, {"/lib/A.txt", "/lib/A.pdf"}},
       true,
       {"/lib/A.pdf", "/lib/A.txt"}},
      {"the link first, then the target",
       {{"/lib/A.epub", "a"}, {"/lib/A.pdf", "p"}, {"/lib/Z.epub", "q"}},
       {{"/lib/A.mobi", "/lib/A.pdf"}},
       true,
       {"/lib/A.mobi", "/lib/A.pdf"}},
      {"without -c",
       {{"/lib/A.epub", "a"}, {"/lib/A.pdf", "p"}, {"/lib/B.epub", "b"}},
       {{"/lib/A.txt", "/lib/A.pdf"}, {"/lib/B.txt", "/lib/A.pdf"}},
       false,
       {"/lib/A.pdf", "/lib/A.txt", "/lib/B.txt"}},
  };
  for (const auto& c : cases) {
    for (const action act : {action::remove, action::trash, action::preview, action::confirm}) {
      SCOPED_TRACE(std::string(c.what) + ", " + head(act) + (act == action::confirm ? " (-i)" : ""));
      fake_platform os;
      build(os, c.files);
      for (const auto& [path, target] : c.links) os.add_link(path, target);
      os.replies = {"y"};
      run_options chosen = options_for(act);
      chosen.content = c.content;
      EXPECT_EQ(run(os, epub_first_formats, chosen), 0);
      lines shown_errors = os.errors;
      std::erase_if(shown_errors, is_summary);
      EXPECT_EQ(shown_errors, lines{});
      lines listed, went;
      for (const std::string& line : os.printed) {
        if (line.starts_with("将删除:")) listed.push_back(line.substr(std::string("将删除:").size()));
        if (line.starts_with(head(act)) && act != action::preview) went.push_back(line.substr(head(act).size()));
      }
      EXPECT_EQ(act == action::preview ? listed : went, c.gone);
      if (act == action::confirm) {
        EXPECT_EQ(listed, went);
      }
      for (const std::string& path : c.gone) EXPECT_EQ(os.exists(path), act == action::preview) << path;
      for (const tree_file& file : c.files) {
        if (std::find(c.gone.begin(), c.gone.end(), file.path) == c.gone.end()) {
          EXPECT_TRUE(os.exists(file.path)) << file.path;
        }
      }
      EXPECT_EQ(os.open_files(), 0u);
    }
  }
}

// A kept library lets go only what its files are twins or siblings of: a
// book outside that shares only a placeholder's bytes with it keeps a copy.
TEST(ContentTrees, AKeptLibraryLetsGoOnlyItsTwinsAndSiblings) {
  for (const action act : {action::remove, action::trash, action::preview, action::confirm}) {
    SCOPED_TRACE(head(act) + (act == action::confirm ? " (-i)" : ""));
    fake_platform os;
    build(os, {{"/lib/A.epub", "book A"},
               {"/dl/A.txt", "placeholder"},
               {"/dl/B.txt", "placeholder"},
               {"/dl/B.mobi", "book B"},
               {"/dl/C.pdf", "book A"}});
    os.replies = {"y"};
    run_options chosen = options_for(act);
    chosen.folders = {"/dl"};
    chosen.keep = {"/lib"};
    EXPECT_EQ(run(os, epub_first_formats, chosen), 0);
    const lines gone = {"/dl/A.txt", "/dl/C.pdf", "/dl/B.txt"};
    lines listed, went;
    for (const std::string& line : os.printed) {
      if (line.starts_with("将删除:")) listed.push_back(line.substr(std::string("将删除:").size()));
      if (act != action::preview && line.starts_with(head(act))) went.push_back(line.substr(head(act).size()));
    }
    EXPECT_EQ(act == action::preview ? listed : went, gone);
    EXPECT_TRUE(os.exists("/lib/A.epub"));
    EXPECT_TRUE(os.exists("/dl/B.mobi"));
  }
}

TEST(ContentTrees, ThePreviewCountsWhatWouldGo) {
  fake_platform os;
  build(os, {{"/lib/Dune.epub", "1965"},
             {"/lib/Dune.txt", "as text"},
             {"/lib/a/Dune.epub", "1984"},
             {"/lib/b/Dune (1).epub", "1965"}});
  EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true, .content = true}), 0);
  EXPECT_EQ(os.errors.back(), "预览：若真的整理，将删除 1 组重复，2 个文件，共 11 B。");
}

TEST(ContentTrees, WithoutContentNothingIsRead) {
  fake_platform os;
  build(os, {{"/lib/Book.epub", "same"}, {"/lib/Book (1).epub", "same"}, {"/lib/a/Book.epub", "other"}});
  EXPECT_EQ(run(os, epub_first_formats, {}), 0);
  EXPECT_EQ(os.printed, lines{"删除:/lib/a/Book.epub"});
  EXPECT_EQ(os.bytes_read, 0u);
  EXPECT_TRUE(std::none_of(os.events.begin(), os.events.end(),
                           [](const std::string& event) { return event.starts_with("open "); }));
}

// Only files that share a size are opened; a pair is compared only as far
// as it agrees; a large set of one size is told apart by hashes first.
TEST(ContentReading, ReadsOnlyWhatCanTellFilesApart) {
  fake_platform os;
  os.answer = "/lib";
  const std::string big(300'000, 'b');
  os.add_file_with("/lib/unique.epub", std::string(12345, 'u'));
  os.add_file_with("/lib/early-a.epub", "A" + big);
  os.add_file_with("/lib/early-b.epub", "B" + big);
  // Twelve files of one size: three sets of twins, two of which agree in
  // their first block and differ only at the end, and singles.
  for (int i = 0; i < 12; ++i) {
    std::string content = std::string(5000, 'x') + std::string(20, static_cast<char>('a' + i % 3));
    if (i >= 9) content[0] = static_cast<char>('0' + i);  // differs at the start: a single
    os.add_file_with("/lib/set/f" + std::to_string(i) + ".pdf", content);
  }
  EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true, .content = true}), 0);
  EXPECT_EQ(std::count(os.events.begin(), os.events.end(), "open /lib/unique.epub"), 0);
  // The pair that differs in its first byte: a first block of each.
  std::uint64_t pair_bytes = 0;
  for (const std::string& event : os.events) {
    if (event == "read /lib/early-a.epub" || event == "read /lib/early-b.epub") ++pair_bytes;
  }
  EXPECT_EQ(pair_bytes, 2u) << "one read of each";
  lines expected = {"保留:/lib/set/f0.pdf", "将删除:/lib/set/f3.pdf", "将删除:/lib/set/f6.pdf",
                    "保留:/lib/set/f1.pdf", "将删除:/lib/set/f4.pdf", "将删除:/lib/set/f7.pdf",
                    "保留:/lib/set/f2.pdf", "将删除:/lib/set/f5.pdf", "将删除:/lib/set/f8.pdf"};
  EXPECT_EQ(os.printed, expected);
  EXPECT_EQ(os.open_files(), 0u);
}

// Many identical files of one size: each is confirmed byte for byte.
TEST(ContentReading, ManyTwinsAreEachComparedWithTheirBytes) {
  fake_platform os;
  os.answer = "/lib";
  const std::string content(70'000, 'z');
  for (int i = 0; i < 20; ++i) os.add_file_with("/lib/n" + std::to_string(10 + i) + ".epub", content);
  // The same first block and hash-sized body, other last byte: no twin.
  os.add_file_with("/lib/odd.epub", content.substr(1) + "!");
  EXPECT_EQ(run(os, epub_first_formats, {.content = true}), 0);
  EXPECT_EQ(os.removed.size(), 19u);
  EXPECT_TRUE(os.exists("/lib/n10.epub"));
  EXPECT_TRUE(os.exists("/lib/odd.epub"));
  EXPECT_EQ(os.open_files(), 0u);
}

// A file rewritten between two of its reads (the same size, a later time)
// is like no other: its earlier bytes may not be its bytes now.
TEST(ContentReading, AFileChangedBetweenItsReadsIsLikeNoOther) {
  fake_platform os;
  // Touched as it is opened the second time.
  int opened = 0;
  os.on_event = [&os, &opened](const std::string& event) {
    if (event == "open /lib/n15.epub" && ++opened == 2) os.touch("/lib/n15.epub");
  };
  os.answer = "/lib";
  const std::string content(70'000, 'z');
  for (int i = 0; i < 20; ++i) os.add_file_with("/lib/n" + std::to_string(10 + i) + ".epub", content);
  EXPECT_EQ(run(os, epub_first_formats, {.content = true}), 1);
  EXPECT_EQ(os.removed.size(), 18u);
  EXPECT_TRUE(os.exists("/lib/n10.epub"));
  EXPECT_TRUE(os.exists("/lib/n15.epub"));
  ASSERT_EQ(os.errors.size(), 2u);
  EXPECT_EQ(os.errors[0], kUnreadable + "/lib/n15.epub");
  EXPECT_TRUE(is_summary(os.errors[1])) << os.errors[1];
  EXPECT_EQ(os.open_files(), 0u);
}

// A file changed between its reading and its turn stays, whatever the
// action; so does one that cannot be read to its end.
TEST(ContentRaces, AFileChangedAfterItWasReadStays) {
  const struct {
    const char* what;
    void (*change)(fake_platform&);
    lines errors;
  } cases[] = {
      {"rewritten",
       [](fake_platform& os) { os.rewrite("/lib/Book (1).epub", "something else"); },
       {kChanged + "/lib/Book (1).epub"}},
      {"touched", [](fake_platform& os) { os.touch("/lib/Book (1).epub"); }, {kChanged + "/lib/Book (1).epub"}},
      {"replaced by the same bytes",
       [](fake_platform& os) {
         os.take_away("/lib/Book (1).epub");
         os.add_file_with("/lib/Book (1).epub", "same bytes");
       },
       {kChanged + "/lib/Book (1).epub"}},
      {"gone", [](fake_platform& os) { os.take_away("/lib/Book (1).epub"); }, {kChanged + "/lib/Book (1).epub"}},
  };
  for (const auto& c : cases) {
    for (const action act : {action::remove, action::trash, action::preview}) {
      SCOPED_TRACE(std::string(c.what) + ", " + head(act));
      fake_platform os;
      build(os, {{"/lib/Book.epub", "same bytes"}, {"/lib/Book (1).epub", "same bytes"}, {"/lib/Book.txt", "t"}});
      // Between the comparison and the removal.
      os.on_event = [&os, &c](const std::string& event) {
        if (event == "hold interrupts") c.change(os);
      };
      EXPECT_EQ(run(os, epub_first_formats,
                    {.dry_run = act == action::preview, .trash = act == action::trash, .content = true}),
                1);
      lines printed;
      if (act == action::preview) printed.push_back("保留:/lib/Book.epub");
      printed.push_back(head(act) + "/lib/Book.txt");
      EXPECT_EQ(os.printed, printed);
      lines errors = os.errors;
      std::erase_if(errors, is_summary);
      lines expected = c.errors;
      if (act != action::preview) expected.push_back("另有 1 个文件留在原处：读过内容之后有变 1 个");
      EXPECT_EQ(errors, expected);
      EXPECT_TRUE(os.exists("/lib/Book.epub"));
    }
  }
}

TEST(ContentRaces, AFileThatFailsPartWayIsLikeNoOther) {
  fake_platform os;
  build(os, {{"/lib/Book.epub", std::string(9000, 's')}, {"/lib/Book (1).epub", std::string(9000, 's')}});
  // The first block reads; the next one fails.
  int reads = 0;
  os.on_event = [&](const std::string& event) {
    if (event == "read /lib/Book (1).epub" && ++reads == 2) os.unreadable.insert("/lib/Book (1).epub");
  };
  EXPECT_EQ(run(os, epub_first_formats, {.content = true}), 1);
  EXPECT_EQ(os.printed, lines{kNoDuplicates});
  EXPECT_EQ(os.errors, lines{kUnreadable + "/lib/Book (1).epub"});
  EXPECT_EQ(os.open_files(), 0u);
}

// The comparison on the threads of a pool finds the same files, twins and
// failures, and says the same lines in the same order, as one thread alone,
// on real trees: with one, two and many threads, random waits before each
// look-up and read, few folders kept open (rounds cut short, classes
// compared alone) and reads that fail part-way.

// The real file system, paced, with reads that fail for files of chosen
// names, and as many folders open at most as the test says.
class failing_reads final : public file_system {
 public:
  failing_reads(file_system& real, bool parallel, std::size_t open_at_most, std::set<std::string> failing)
      : real_(real), parallel_(parallel), open_at_most_(open_at_most), failing_(std::move(failing)) {}

  std::vector<file_id> guarded_folders() override { return real_.guarded_folders(); }
  result<folder_handle> open_folder(folder_handle parent, const std::string& name, file_id& id) override {
    return real_.open_folder(parent, name, id);
  }
  bool folders_above(folder_handle folder, std::vector<file_id>& out) override {
    return real_.folders_above(folder, out);
  }
  bool lists_in_parallel() const override { return false; }
  bool reads_in_parallel() const override { return parallel_; }
  std::size_t folders_open_at_most() const override { return open_at_most_; }
  void close_folder(folder_handle folder) override { real_.close_folder(folder); }
  result<void> list_folder(folder_handle folder, folder_listing& out) override {
    return real_.list_folder(folder, out);
  }
  std::optional<entry_status> status(folder_handle folder, const std::string& name) override {
    return real_.status(folder, name);
  }
  std::optional<opened_file> open_file(folder_handle folder, const std::string& name, file_reading reading) override {
    auto opened = real_.open_file(folder, name, reading);
    if (opened && failing_.contains(name)) {
      std::lock_guard lock(mutex_);
      failing_handles_.insert(opened->handle.value);
    }
    return opened;
  }
  std::optional<std::size_t> read_file(file_handle file, std::uint64_t offset, char* buffer,
                                       std::size_t size) override {
    {
      std::lock_guard lock(mutex_);
      if (failing_handles_.contains(file.value)) return std::nullopt;
    }
    return real_.read_file(file, offset, buffer, size);
  }
  void close_file(file_handle file) override {
    {
      std::lock_guard lock(mutex_);
      failing_handles_.erase(file.value);
    }
    real_.close_file(file);
  }
  result<void> remove_file(folder_handle, const std::string&) override { return failure{failure_kind::other, ""}; }
  result<void> force_remove(folder_handle, const std::string&) override { return failure{failure_kind::other, ""}; }
  result<void> move_to_trash(folder_handle, const std::string&, const std::string&) override {
    return failure{failure_kind::other, ""};
  }
  result<std::string> read_setting(const std::string&, std::size_t) override {
    return failure{failure_kind::missing, ""};
  }
  result<void> write_setting(const std::string&, const std::string&) override {
    return failure{failure_kind::other, ""};
  }

 private:
  file_system& real_;
  const bool parallel_;
  const std::size_t open_at_most_;
  const std::set<std::string> failing_;
  std::mutex mutex_;
  std::set<std::intptr_t> failing_handles_;
};

// A tree of files in a few sizes and a few contents each, so that there are
// pairs, classes compared side by side and classes narrowed by hashes, hard
// links, and files whose reads fail (named "bad...").
void make_content_tree(std::mt19937& random, const std::string& root) {
  const std::size_t sizes[] = {1, 100, 4096, 5000, 70000};
  const int folders = 1 + static_cast<int>(random() % 30);
  std::vector<std::string> made;
  for (int f = 0; f < folders; ++f) {
    const std::string folder = root + "/d" + std::to_string(f % 7) + (f >= 7 ? "/s" + std::to_string(f) : "");
    make_folder(folder);
    const int files = static_cast<int>(random() % 12);
    for (int k = 0; k < files; ++k) {
      const std::size_t size = sizes[random() % std::size(sizes)];
      std::string content(size, static_cast<char>('a' + random() % 3));
      // Some differ only at the end, past the first block.
      if (random() % 4 == 0) content.back() = 'z';
      const std::string name = (random() % 9 == 0 ? "bad" : "b") + std::to_string(k) + ".epub";
      write_file(folder + "/" + name, content);
      made.push_back(folder + "/" + name);
      if (random() % 10 == 0) make_hard_link(folder + "/" + name, folder + "/h" + std::to_string(k) + ".pdf");
    }
  }
}

// Everything a comparison found and said, as text.
std::vector<std::string> compared_in(const std::string& root, bool parallel, std::size_t threads,
                                     std::size_t open_at_most, std::chrono::microseconds delay_at_most) {
  posix_platform real;
  paced_file_system paced(
      real, [] {}, [delay_at_most] { wait_up_to(delay_at_most); });
  std::set<std::string> failing;
  for (int k = 0; k < 12; ++k) failing.insert("bad" + std::to_string(k) + ".epub");
  failing_reads os(paced, parallel, open_at_most, failing);
  recording_console said;
  library files;
  EXPECT_TRUE(scan_whole(os, said, files, root));
  work_pool pool(threads);
  while (pool.grow()) {
  }
  content_result result;
  {
    folder_cache folders(os, said, files.folders);
    result = compare_contents(os, said, folders, files, pool);
  }
  std::vector<std::string> found = said.lines;
  for (std::size_t e = 0; e < result.file_of.size(); ++e) {
    const std::uint32_t f = result.file_of[e];
    std::string line = path_of(files, files.entries[e]) + " -> " + (f == kNoFile ? "none" : std::to_string(f));
    if (f != kNoFile) {
      const compared_file& file = result.files[f];
      line += " first " + std::to_string(file.first_entry) + " size " + std::to_string(file.size) + " twins " +
              (file.twins == kNoFile ? "none" : std::to_string(file.twins)) + (file.unreadable ? " unreadable" : "") +
              (file.read ? " read" : "");
    }
    found.push_back(line);
  }
  found.push_back("bytes " + std::to_string(result.bytes_read) + (result.trouble ? " trouble" : ""));
  return found;
}

TEST(ContentThreads, ThePoolFindsAndSaysWhatOneThreadDoes) {
  struct way {
    const char* name;
    std::size_t threads;
    std::size_t open_at_most;
    std::chrono::microseconds delay_at_most;
  };
  using std::chrono::microseconds;
  const way ways[] = {
      {"the caller alone, in rounds", 0, 64, microseconds(0)},
      {"two threads", 1, 64, microseconds(0)},
      {"many threads", 8, 64, microseconds(0)},
      {"two threads, three folders open", 1, 3, microseconds(0)},
      {"many threads, one folder open", 8, 1, microseconds(0)},
      {"two threads, random delays", 1, 64, microseconds(200)},
      {"many threads, random delays, four folders open", 8, 4, microseconds(100)},
  };
  std::mt19937 random(20261218);
  for (int round = 0; round < 24; ++round) {
    temp_dir dir;
    const std::string root = dir / "lib";
    make_content_tree(random, root);
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<std::string> alone = compared_in(root, false, 0, 64, microseconds(0));
    for (const way& w : ways) {
      if (w.delay_at_most.count() > 0 && round % 4 != 0) continue;
      EXPECT_EQ(compared_in(root, true, w.threads, w.open_at_most, w.delay_at_most), alone) << w.name;
    }
  }
}

// A read that fails in the middle of a class is said once, in its place
// among the other lines, whatever thread read it.
TEST(ContentThreads, AReadThatFailsIsSaidOnceInOrder) {
  temp_dir dir;
  const std::string root = dir / "lib";
  for (const char* folder : {"a", "b", "c"}) {
    make_folder(root + "/" + folder);
    write_file(root + "/" + folder + "/b1.epub", std::string(5000, 'x'));
    write_file(root + "/" + folder + "/bad1.epub", std::string(5000, 'x'));
    write_file(root + "/" + folder + "/b2.epub", std::string(100, 'y'));
  }
  const std::string unreadable = std::string("err ") + messages::kUnreadable;
  for (const std::size_t threads : {0, 1, 8}) {
    const std::vector<std::string> found = compared_in(root, true, threads, 64, std::chrono::microseconds(0));
    std::vector<std::string> said;
    for (const std::string& line : found) {
      if (line.starts_with("err ")) said.push_back(line);
    }
    EXPECT_EQ(said, (std::vector<std::string>{unreadable + root + "/a/bad1.epub", unreadable + root + "/b/bad1.epub",
                                              unreadable + root + "/c/bad1.epub"}))
        << threads << " threads";
    EXPECT_EQ(found, compared_in(root, false, 0, 64, std::chrono::microseconds(0))) << threads << " threads";
  }
}

}  // namespace
}  // namespace bookcull
