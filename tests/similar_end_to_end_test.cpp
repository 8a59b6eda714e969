// -s on real books made with their real structures: what a preview lists,
// what JSON says, what the person's answers on a terminal remove, what is
// remembered between runs, a kept library's books, and hostile books among
// the others.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "book_makers.h"
#include "run_program.h"
#include "temp_dir.h"
#include "trash_contents.h"

namespace bookcull {
namespace {

using test::make_epub;
using test::make_mobi;
using test::make_pdf;
using test::package_document;

// Builds an EPUB whose package document holds only a title and a creator element; both strings are
// pasted in unescaped, so they must not contain XML markup characters.
std::string epub_of(const std::string& title, const std::string& author) {
  return make_epub(package_document("<dc:title>" + title + "</dc:title><dc:creator>" + author + "</dc:creator>"));
}

// A library and a downloads folder holding one book under several names, a
// series whose volumes are not one book, books of one title by different
// authors, and two hostile books.
struct book_tree {
  // Members are initialised in declaration order, so `dir` has to stay first: `lib`, `dl`,
  // `config` and `data` are all built from its path.
  temp_dir dir;
  std::string lib = dir / "书库";
  std::string dl = dir / "下载";
  std::string config = dir / "config";
  std::string data = dir / "data";
  // The four 三体 copies make up the set `kThreeBody` expects, the two numbered volumes must stay
  // out of it, the two Dune files make `kDune`, and the three 活着 files are the hostile and the
  // unrelated books.
  book_tree() {
    write_file(lib + "/三体.epub", epub_of("三体", "刘慈欣"));
    write_file(lib + "/三體.mobi", make_mobi("三體", {{100, "劉慈欣"}}));
    write_file(dl + "/三体 - 刘慈欣.azw3", make_mobi("三体", {{503, "三体"}}));
    write_file(dl + "/《三体》（校对版全本）作者：刘慈欣.txt", "三体全文");
    write_file(dl + "/三体 第一部.epub", epub_of("三体 第一部", "刘慈欣"));
    write_file(dl + "/三体 第二部.epub", epub_of("三体 第二部", "刘慈欣"));
    write_file(dl + "/Dune.epub", epub_of("Dune", "Frank Herbert"));
    write_file(dl + "/ＤＵＮＥ.pdf", make_pdf("<< /Title (Dune) /Author (Frank Herbert) >>"));
    // Hostile: a zip cut short, and a package document of nested entities.
    const std::string whole = epub_of("活着", "余华");
    // Keeping only the first half of the bytes cuts the zip short; the JSON test expects this file
    // among the `unread_metadata` events.
    write_file(dl + "/活着 - 余华.epub", whole.substr(0, whole.size() / 2));
    // The title expands to a thousand characters: `a` is 10, `b` is ten `a`s (100), and `c` is ten
    // `b`s (1000). The JSON test expects this book to be reported unreadable too.
    write_file(
        lib + "/活着.epub",
        make_epub("<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                  "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                  "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>&c;</dc:title></metadata></package>"));
    // This PDF names no title or author, so anything it is matched on comes from its file name;
    // the preview checks it never shares a set with the other 活着 epub.
    write_file(dl + "/活着 - 某某.pdf", make_pdf("<< /Producer (x) >>"));
  }
  // Points the config, data and home folders inside the tree, and the session bus at a socket path
  // the tree never creates, so remembered answers (`config/bookcull/similar-kept`) and trash
  // (`data/Trash`) land where the tests look for them.
  std::vector<std::string> env() const {
    return {"XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + data, "HOME=" + dir / "home",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir / "no-bus"};
  }
  // Drops the tree's path and the slash after it; `path` must start with that prefix. If it is
  // shorter than the prefix, `substr` throws.
  std::string relative(const std::string& path) const { return path.substr(dir.path().size() + 1); }
};

// The sets a person is shown on standard error (or a terminal), each as
// its members' paths relative to the tree.
std::vector<std::set<std::string>> sets_listed(const book_tree& tree, const std::string& text) {
  std::vector<std::set<std::string>> sets;
  std::size_t at = 0;
  // Each pass finds a newline and reads the line after it, so callers prepend "\n"; without it the
  // first line of the text would be skipped.
  while ((at = text.find('\n', at)) != std::string::npos) {
    const std::size_t start = ++at;
    // On the last line there is no further newline, and `min` turns `npos` into the end of the
    // text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("可能是同一本书 第 ")) sets.emplace_back();
    const std::size_t path = line.find(tree.dir.path() + "/");
    // A member line must start with "  [" and contain the tree's path. Member lines that appear
    // before any heading are ignored, because there is no set to add them to yet.
    if (line.starts_with("  [") && path != std::string::npos && !sets.empty()) {
      std::string member = line.substr(path + tree.dir.path().size() + 1);
      // The marks are erased so a marked member compares equal to a plain path; for example "  [2]
      // <tree>/书库/三体.epub（按格式表会保留）" becomes "书库/三体.epub".
      for (const std::string_view mark : {"（按格式表会保留）", "（在保留的书库里，不会删除）"}) {
        if (const std::size_t marked = member.find(mark); marked != std::string::npos)
          member.erase(marked, mark.size());
      }
      sets.back().insert(member);
    }
  }
  return sets;
}

// Compared as a whole set, so the test fails if any other file joins these four, such as a series
// volume.
const std::set<std::string> kThreeBody = {"书库/三体.epub", "书库/三體.mobi", "下载/三体 - 刘慈欣.azw3",
                                          "下载/《三体》（校对版全本）作者：刘慈欣.txt"};
const std::set<std::string> kDune = {"下载/Dune.epub", "下载/ＤＵＮＥ.pdf"};

TEST(SimilarEndToEnd, APreviewListsTheSetsOnStandardErrorAndChangesNothing) {
  // Both executables must list the same sets, whichever format each one tries first.
  for (const std::string& exe : {epub_first_exe, mobi_first_exe}) {
    book_tree tree;
    const auto before = snapshot(tree.dir.path());
    const program_result result =
        run_program(exe, {.env = tree.env(), .args = {"-s", "-n", "--no-open", tree.lib, tree.dl}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\n")
        << "standard output holds the fixed lines only";
    // The leading newline lets `sets_listed` read the first line of standard error.
    const auto sets = sets_listed(tree, "\n" + result.err);
    EXPECT_NE(std::find(sets.begin(), sets.end(), kThreeBody), sets.end()) << result.err;
    EXPECT_NE(std::find(sets.begin(), sets.end(), kDune), sets.end()) << result.err;
    for (const auto& set : sets) {
      EXPECT_FALSE(set.contains("下载/三体 第一部.epub") || set.contains("下载/三体 第二部.epub"))
          << "a series' volume is no other book: " << result.err;
      EXPECT_FALSE(set.contains("下载/活着 - 余华.epub") && set.contains("下载/活着 - 某某.pdf"))
          << "two authors never meet through a third name: " << result.err;
    }
    // What a person reads of a member: where each fact came from, and what
    // was folded and taken out.
    EXPECT_NE(result.err.find("书名：三體（来自 MOBI）"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("折叠：體→体"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("从书名中拿掉：校对版；全本；作者:刘慈欣"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("（书名相同，一方作者不详，依据较弱）："), std::string::npos) << result.err;
    // The two hostile books are matched by their names, and counted.
    EXPECT_NE(result.err.find("有 2 本书的书内信息无法读取，只按文件名比较。"), std::string::npos) << result.err;
    // A preview with `-n` must leave every file in the tree, and its bytes, as they were.
    EXPECT_EQ(snapshot(tree.dir.path()), before);
  }
}

TEST(SimilarEndToEnd, JsonNamesEachMembersFactsAndTheirSources) {
  book_tree tree;
  const program_result result =
      run_program(epub_first_exe, {.env = tree.env(), .args = {"-s", "-n", "--json", "--no-open", tree.lib, tree.dl}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::map<std::string, nlohmann::json> members;
  std::set<std::string> unread;
  std::vector<int> groups;
  std::size_t lines = 0;
  // Standard output is one JSON event per line; the assertion below requires every event,
  // including the last, to end with a newline.
  for (std::size_t at = 0, end; at < result.out.size(); at = end + 1) {
    end = result.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const nlohmann::json event = nlohmann::json::parse(result.out.substr(at, end - at));
    ++lines;
    if (event["event"] == "unread_metadata") unread.insert(tree.relative(event["path"]));
    if (event["event"] != "similar") continue;
    groups.push_back(event["group"]);
    // Members are keyed by relative path, so a path that appears in two groups keeps its last
    // member record.
    for (const nlohmann::json& member : event["members"]) members[tree.relative(member["path"])] = member;
  }
  // More lines than groups shows that events other than `similar` were written, such as
  // `unread_metadata`.
  EXPECT_GT(lines, groups.size());
  ASSERT_FALSE(groups.empty());
  // Groups must be numbered 1, 2, 3 and so on, in the order they appear.
  for (std::size_t g = 0; g < groups.size(); ++g) EXPECT_EQ(groups[g], static_cast<int>(g) + 1);
  EXPECT_EQ(unread, (std::set<std::string>{"下载/活着 - 余华.epub", "书库/活着.epub"}));
  const nlohmann::json& mobi = members["书库/三體.mobi"];
  EXPECT_EQ(mobi["title"], nlohmann::json({{"text", "三體"}, {"source", "mobi"}})) << mobi.dump();
  EXPECT_EQ(mobi["authors"][0]["source"], "mobi") << mobi.dump();
  EXPECT_NE(std::find(mobi["folded"].begin(), mobi["folded"].end(), "體→体"), mobi["folded"].end()) << mobi.dump();
  // The expected size comes from building the same MOBI again, which relies on `make_mobi` giving
  // the same bytes for the same arguments.
  EXPECT_EQ(mobi["bytes"], make_mobi("三體", {{100, "劉慈欣"}}).size());
  const nlohmann::json& text = members["下载/《三体》（校对版全本）作者：刘慈欣.txt"];
  EXPECT_EQ(text["title"]["source"], "file_name") << text.dump();
  EXPECT_EQ(text["authors"], nlohmann::json::parse(R"([{"text":"刘慈欣","source":"file_name"}])")) << text.dump();
  EXPECT_NE(std::find(text["taken_out"].begin(), text["taken_out"].end(), "校对版"), text["taken_out"].end())
      << text.dump();
  EXPECT_EQ(members["书库/三体.epub"]["format_keeper"], true);
  EXPECT_EQ(members["下载/ＤＵＮＥ.pdf"]["title"]["source"], "pdf");
  EXPECT_EQ(members["下载/活着 - 余华.epub"]["metadata_unreadable"], true);
}

// Types the answers a test gives for each set's question (by the set's
// lines) and for the final one; returns the screen and the exit status.
struct answered_run {
  std::string screen;
  // Left empty when the run is still going at the deadline.
  std::optional<int> status;
  std::size_t questions = 0;
};
// Polls the terminal every 20 ms. Each time a new question appears, it types `answer` for the set
// whose heading comes last before that question, and it types `final_answer` once when "[y/N]"
// appears. After 60 seconds it records a failure and stops.
answered_run answer_on_a_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                  const std::function<std::string(const std::string& set)>& answer,
                                  const std::string& final_answer) {
  constexpr std::string_view kQuestion = "要保留哪几个？输入编号（如 1 3），回车 = 都保留，q = 不再询问：";
  terminal_run run(argv, env, "", true);
  answered_run done;
  // Every search starts here, so a question already answered is never found again.
  std::size_t seen = 0;  // where the screen was read up to
  bool final_typed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // `ended` waits up to 20 ms and returns the exit status once the program has finished; that ends
  // the loop.
  while (!(done.status = run.ended(std::chrono::milliseconds(20)))) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "still running; the screen shows: " << run.screen();
      break;
    }
    const std::string screen = run.screen();
    if (const std::size_t asked = screen.find(kQuestion, seen); asked != std::string::npos) {
      const std::size_t heading = screen.rfind("可能是同一本书 第 ", asked);
      ++done.questions;
      run.type(answer(screen.substr(heading, asked - heading)));
      seen = asked + kQuestion.size();
    } else if (!final_typed && screen.find("[y/N]", seen) != std::string::npos) {
      final_typed = true;
      run.type(final_answer);
    }
  }
  done.screen = run.screen();
  return done;
}

// The number a set's lines give the member `path` ends with, as typed.
std::string number_of(const std::string& set, const std::string& path) {
  // Finds the member's path in the set's text, then returns what lies between the nearest '['
  // before it and the ']' after that; for "  [3] <tree>/书库/三体.epub" it returns "3". It returns ""
  // when the path is absent, so the caller types a bare newline.
  const std::size_t at = set.find(path);
  if (at == std::string::npos) return "";
  const std::size_t open = set.rfind('[', at);
  return set.substr(open + 1, set.find(']', open) - open - 1);
}

TEST(SimilarEndToEnd, OnATerminalEachSetIsAskedAboutAndOnlyTheChosenFilesGo) {
  const struct {
    const char* what;
    std::string action;      // "" deletes, "-t" trashes
    std::string three_body;  // the answer to 三体's question ("keep" types the number of 书库/三体.epub)
    std::string final_answer;
    std::set<std::string> gone;
    std::size_t questions;  // at most; 0: every set is asked about
  } cases[] = {
      {"keep one, delete",
       "",
       "keep",
       "y\n",
       {"书库/三體.mobi", "下载/三体 - 刘慈欣.azw3", "下载/《三体》（校对版全本）作者：刘慈欣.txt"},
       0},
      {"keep one, trash",
       "-t",
       "keep",
       "y\n",
       {"书库/三體.mobi", "下载/三体 - 刘慈欣.azw3", "下载/《三体》（校对版全本）作者：刘慈欣.txt"},
       0},
      {"keep one, then no", "", "keep", "n\n", {}, 0},
      {"all stay", "", "\n", "y\n", {}, 0},
      {"q", "", "q\n", "y\n", {}, 1},
      {"end of input", "", "\x04", "y\n", {}, 1},
  };
  // Every case gets a new tree, so files removed in one case cannot affect the next.
  for (const auto& c : cases) {
    book_tree tree;
    std::vector<std::string> argv = {epub_first_exe, "-s", "-i", "--no-open"};
    if (!c.action.empty()) argv.push_back(c.action);
    argv.push_back(tree.lib);
    argv.push_back(tree.dl);
    // With "keep", only the set holding 三體.mobi gets the number of 书库/三体.epub; every other set
    // gets a newline. Any other answer, such as "q" or end of input (\x04), is typed for every
    // set.
    const answered_run run = answer_on_a_terminal(
        argv, tree.env(),
        [&](const std::string& set) -> std::string {
          // Every other set: all stay.
          if (set.find("三體.mobi") == std::string::npos) return c.three_body == "keep" ? "\n" : c.three_body;
          return c.three_body == "keep" ? number_of(set, "书库/三体.epub") + "\n" : c.three_body;
        },
        c.final_answer);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.screen;
    if (c.questions > 0) {
      EXPECT_LE(run.questions, c.questions) << c.what << ": " << run.screen;
    } else {
      // The tree yields at least three sets: the 三体 set, the Dune set and one more.
      EXPECT_GE(run.questions, 3u) << c.what << ": " << run.screen;
    }
    for (const std::string path :
         {"书库/三体.epub", "书库/三體.mobi", "下载/三体 - 刘慈欣.azw3", "下载/《三体》（校对版全本）作者：刘慈欣.txt",
          "下载/Dune.epub", "下载/ＤＵＮＥ.pdf", "下载/三体 第一部.epub", "下载/活着 - 某某.pdf"}) {
      EXPECT_EQ(path_exists(tree.dir / path), !c.gone.contains(path)) << c.what << ": " << path << run.screen;
    }
    // Files reach the trash only with `-t`, when something was chosen to go and the final answer
    // is yes.
    const bool trashed = c.action == "-t" && !c.gone.empty() && c.final_answer == "y\n";
    std::set<std::string> in_trash;
    // Nothing creates the trash folder unless something was trashed.
    if (path_exists(tree.data + "/Trash")) {
      for (const trashed_file& item : trash_contents(tree.data + "/Trash"))
        in_trash.insert(tree.relative(item.original));
    }
    EXPECT_EQ(in_trash, trashed ? c.gone : std::set<std::string>{}) << c.what;
    if (!c.gone.empty() && c.final_answer == "y\n") {
      // The confirmation must repeat the count of the three chosen files, worded for trashing or
      // for deleting.
      EXPECT_NE(run.screen.find("确认" + std::string(trashed ? "移到回收站" : "删除") + "以上 3 个文件"),
                std::string::npos)
          << c.what << ": the chosen files are listed again before the one question: " << run.screen;
    }
  }
}

TEST(SimilarEndToEnd, AllStayIsRememberedAndARenamedFileIsStillKnown) {
  book_tree tree;
  const answered_run first = answer_on_a_terminal(
      {epub_first_exe, "-s", "-i", "--no-open", tree.lib, tree.dl}, tree.env(), [](const std::string&) { return "\n"; },
      "n\n");
  EXPECT_EQ(first.status, 0) << first.screen;
  ASSERT_GE(first.questions, 3u) << first.screen;
  EXPECT_TRUE(path_exists(tree.config + "/bookcull/similar-kept")) << first.screen;
  // Renamed and moved: still the same bytes.
  ASSERT_EQ(std::rename((tree.lib + "/三體.mobi").c_str(), (tree.dl + "/三体（繁體）.mobi").c_str()), 0);
  const program_result second =
      run_program(epub_first_exe, {.env = tree.env(), .args = {"-s", "-n", "--no-open", tree.lib, tree.dl}});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(sets_listed(tree, "\n" + second.err).empty()) << second.err;
  // Every set the first run asked about counts as remembered, so the number reported must equal
  // `first.questions`.
  EXPECT_NE(second.err.find("有 " + std::to_string(first.questions) + " 组以前选过都保留，这次不再列出。"),
            std::string::npos)
      << second.err;
  // Another config folder knows nothing of it.
  std::vector<std::string> elsewhere = tree.env();
  // This relies on `env()` putting `XDG_CONFIG_HOME` first.
  elsewhere.front() = "XDG_CONFIG_HOME=" + tree.dir / "other-config";
  const program_result third =
      run_program(epub_first_exe, {.env = elsewhere, .args = {"-s", "-n", "--no-open", tree.lib, tree.dl}});
  EXPECT_EQ(sets_listed(tree, "\n" + third.err).size(), first.questions) << third.err;
}

// A kept library's book is marked, and stays whatever the answer.
TEST(SimilarEndToEnd, AKeptLibrarysBookIsMarkedAndNeverGoes) {
  book_tree tree;
  const auto library_before = snapshot(tree.lib);
  // `-k` marks `tree.lib` as a kept library.
  const answered_run run = answer_on_a_terminal(
      {epub_first_exe, "-s", "-i", "--no-open", "-k", tree.lib, tree.dl}, tree.env(),
      [](const std::string& set) {
        // Keep only the azw3 of 三体: the library's books are not the person's to remove.
        return set.find("三体 - 刘慈欣.azw3") != std::string::npos ? number_of(set, "下载/三体 - 刘慈欣.azw3") + "\n"
                                                                   : std::string("\n");
      },
      "y\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(tree.lib + "/三体.epub（按格式表会保留）（在保留的书库里，不会删除）"), std::string::npos)
      << run.screen;
  // The library's books must be untouched even though none of them was chosen to keep.
  EXPECT_EQ(snapshot(tree.lib), library_before) << run.screen;
  // The downloaded text copy was not chosen to keep, so it must be gone.
  EXPECT_FALSE(path_exists(tree.dl + "/《三体》（校对版全本）作者：刘慈欣.txt")) << run.screen;
  EXPECT_TRUE(path_exists(tree.dl + "/三体 - 刘慈欣.azw3"));
}

}  // namespace
}  // namespace bookcull
