// The real executables on real folder trees, answered through standard input.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

const std::string kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\n";
const std::string kSubfolderFailure = "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名\n";

program_result tidy(const std::string& root, const std::string& exe = epub_first_exe) {
  return run_program(exe, {.input = root + "\n"});
}

TEST(EndToEnd, TheTypicalRun) {
  temp_dir dir;
  write_file(dir / "a/x.epub");
  write_file(dir / "b/x.pdf");
  write_file(dir / "c/y.txt");
  const auto result = tidy(dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + dir.path() + "/b/x.pdf\n");
  EXPECT_EQ(result.err, "已删除 1 个文件，共 4 B\n") << "the summary, and nothing else";
  EXPECT_TRUE(path_exists(dir / "a/x.epub"));
  EXPECT_FALSE(path_exists(dir / "b/x.pdf"));
  EXPECT_TRUE(path_exists(dir / "c/y.txt"));
}

TEST(EndToEnd, EachBuildKeepsItsOwnFirstFormat) {
  for (const auto& [exe, kept, gone] :
       {std::tuple{epub_first_exe, "x.epub", "x.mobi"}, std::tuple{mobi_first_exe, "x.mobi", "x.epub"}}) {
    temp_dir dir;
    write_file(dir / "x.epub");
    write_file(dir / "x.mobi");
    write_file(dir / "x.txt");
    const auto result = tidy(dir.path(), exe);
    EXPECT_EQ(result.out, "删除:" + dir / gone + "\n删除:" + dir / "x.txt\n") << exe;
    EXPECT_TRUE(path_exists(dir / kept));
  }
}

TEST(EndToEnd, NoDuplicatesAndCancel) {
  temp_dir dir;
  write_file(dir / "a/x.epub");
  write_file(dir / "b/y.epub");
  write_file(dir / "x.y/ab");  // a dot in a folder name is no extension
  write_file(dir / "z/ab");
  EXPECT_EQ(tidy(dir.path()).out, kNoDuplicates);
  for (const std::string input : {"", "\n", "\nsecond line\n"}) {
    const auto result = run_program(epub_first_exe, {.input = input});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kNoDuplicates);
  }
  // Standard input at its end without being a pipe or a file: the prompt, then a cancel.
  const auto result = run_program(epub_first_exe, {.stdin_path = "/dev/null"});
  EXPECT_EQ(result.out, kNoDuplicates);
  EXPECT_NE(result.err, "");
  EXPECT_TRUE(path_exists(dir / "z/ab") && path_exists(dir / "x.y/ab"));
}

TEST(EndToEnd, WithoutItsDesktopModuleTheProgramAsksOnTheTerminal) {
  // A display is named, but the program was copied away from the module
  // that shows the dialog: it still runs, and asks on the terminal.
  temp_dir dir;
  const std::string lonely = dir / "bin/bookcull";
  make_folder(dir / "bin");
  std::filesystem::copy_file(epub_first_exe, lonely);
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.txt");
  const auto cancelled = run_program(lonely, {.stdin_path = "/dev/null", .env = {"DISPLAY=:0"}});
  EXPECT_EQ(cancelled.status, 0);
  EXPECT_EQ(cancelled.out, kNoDuplicates);
  EXPECT_NE(cancelled.err, "");
  const auto piped = run_program(lonely, {.input = dir / "lib\n", .env = {"DISPLAY=:0"}});
  EXPECT_EQ(piped.out, "删除:" + dir / "lib/x.txt\n");
}

TEST(EndToEnd, AnAnswerInAFileWorksLikeAPipe) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.txt");
  write_file(dir / "answer", dir / "lib\nignored\n");
  const auto result = run_program(epub_first_exe, {.stdin_path = dir / "answer"});
  EXPECT_EQ(result.out, "删除:" + dir / "lib/x.txt\n");
}

TEST(EndToEnd, ARelativeAnswerIsMadeAbsolute) {
  temp_dir dir;
  write_file(dir / "lib/a/x.epub");
  write_file(dir / "lib/b/x.pdf");
  const auto result = run_program(epub_first_exe, {.input = "./lib//\n", .cwd = dir.path()});
  EXPECT_EQ(result.out, "删除:" + dir / "lib/b/x.pdf\n");
}

TEST(EndToEnd, AMissingRootIsReportedAndNothingHappens) {
  temp_dir dir;
  write_file(dir / "x.epub");
  write_file(dir / "x.pdf");
  for (const std::string& root : {dir / "missing", dir / "x.epub"}) {
    const auto result = tidy(root);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "无法访问所选目录:" + root + "\n");
  }
  // The part before a NUL byte names a real folder, but the answer does not.
  const auto result = run_program(epub_first_exe, {.input = dir.path() + std::string("\0/x\n", 4)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "无法访问所选目录:" + dir.path() + "\\x00/x\n");
  EXPECT_TRUE(path_exists(dir / "x.pdf"));
}

TEST(EndToEnd, LinksNeverCostTheLastCopy) {
  temp_dir dir;
  // A link grouped with its own target, and a hard link in another format.
  write_file(dir / "lib/shelf/x.epub", "the book");
  make_symlink("../shelf/x.epub", dir / "lib/other/x.epub");
  make_hard_link(dir / "lib/shelf/x.epub", dir / "lib/x.pdf");
  // A link to a file in another format: the link goes, the target stays.
  write_file(dir / "outside/y.epub", "another");
  make_symlink(dir / "outside/y.epub", dir / "lib/y.txt");
  write_file(dir / "lib/y.epub");
  // A book whose only copy is a link to a duplicate of another book.
  write_file(dir / "lib/z.pdf", "z as pdf");
  write_file(dir / "lib/z.epub");
  make_symlink("z.pdf", dir / "lib/only copy.mobi");
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + dir / "lib/y.txt\n");
  EXPECT_EQ(read_file(dir / "lib/shelf/x.epub"), "the book");
  EXPECT_EQ(read_file(dir / "lib/other/x.epub"), "the book");
  EXPECT_EQ(read_file(dir / "lib/x.pdf"), "the book");
  EXPECT_EQ(read_file(dir / "outside/y.epub"), "another");
  EXPECT_EQ(read_file(dir / "lib/only copy.mobi"), "z as pdf");
}

TEST(EndToEnd, CyclesAndAliasesAreWalkedOnce) {
  temp_dir dir;
  write_file(dir / "lib/a/x.epub");
  write_file(dir / "lib/b/x.pdf");
  make_symlink("..", dir / "lib/a/up");
  make_symlink(".", dir / "lib/a/self");
  make_symlink(dir / "lib", dir / "lib/b/root");
  make_symlink("a", dir / "lib/alias");
  write_file(dir / "outside/z.epub");
  make_symlink("../outside", dir / "lib/linked");
  write_file(dir / "lib/z.txt");
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + dir / "lib/b/x.pdf\n删除:" + dir / "lib/z.txt\n");
  EXPECT_TRUE(path_exists(dir / "outside/z.epub"));
}

TEST(EndToEnd, OddEntriesCostOneLineEach) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  ASSERT_EQ(mkfifo((dir / "lib/pipe.epub").c_str(), 0600), 0);
  make_symlink("nowhere", dir / "lib/broken.epub");
  make_symlink("/dev/null", dir / "lib/device");
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.out, kSubfolderFailure + kSubfolderFailure + kSubfolderFailure + kNoDuplicates);
  EXPECT_EQ(result.err,
            "无法访问:" + dir / "lib/broken.epub\n无法访问:" + dir / "lib/device\n无法访问:" + dir / "lib/pipe.epub\n");
}

// Of equal names, the first in byte order of the folders' names survives,
// whichever was made first.
TEST(EndToEnd, TheSurvivorDoesNotDependOnWhenFilesWereMade) {
  for (const bool zzz_first : {true, false}) {
    temp_dir dir;
    for (const char* folder : zzz_first ? std::vector{"zzz", "mmm", "aaa"} : std::vector{"aaa", "mmm", "zzz"}) {
      write_file(dir / ("lib/" + std::string(folder) + "/Book.epub"));
    }
    const auto result = tidy(dir / "lib");
    EXPECT_EQ(result.out, "删除:" + dir / "lib/mmm/Book.epub\n删除:" + dir / "lib/zzz/Book.epub\n") << zzz_first;
    EXPECT_TRUE(path_exists(dir / "lib/aaa/Book.epub"));
  }
}

TEST(EndToEnd, AnyNameIsTakenAsItIs) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"with blanks", "with blanks"},
      {"Tom & Jerry", "Tom & Jerry"},
      {"100% %PATH% $HOME", "100% %PATH% $HOME"},
      {"-rf", "-rf"},
      {"line\nbreak", "line\\x0abreak"},
      {"esc\x1b[31m", "esc\\x1b[31m"},
      {"bad\xff\xfe utf8", "bad\\xff\\xfe utf8"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009b2J"},
      {"evil\xe2\x80\xae"
       "ftp.exe",
       "evil\\u202eftp.exe"},
      {"红楼梦 (脂评本)", "红楼梦 (脂评本)"},
      {"back\\slash", "back\\slash"},
  };
  temp_dir dir;
  for (const auto& c : cases) {
    write_file(dir / ("lib/keep/" + c.name + ".epub"));
    write_file(dir / ("lib/drop/" + c.name + ".txt"));
  }
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.status, 0);
  for (const auto& c : cases) {
    EXPECT_NE(result.out.find("删除:" + dir / ("lib/drop/" + c.shown + ".txt\n")), std::string::npos) << c.shown;
    EXPECT_TRUE(path_exists(dir / ("lib/keep/" + c.name + ".epub"))) << c.shown;
    EXPECT_FALSE(path_exists(dir / ("lib/drop/" + c.name + ".txt"))) << c.shown;
  }
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), std::ssize(cases));
}

// Typed at the terminal's prompt, an answer is read as the shell would read
// it: "~" is the home folder, and a folder dragged into the terminal comes
// quoted with a blank after it. A pipe is taken literally, as scripts expect,
// but for the CR of a file written on Windows.
TEST(EndToEnd, TypedAnswersAreReadAsTheShellWouldAndPipedOnesLiterally) {
  using namespace std::chrono_literals;
  temp_dir dir;
  const std::string home = dir / "home";
  const std::string work = dir / "work";
  for (const std::string& lib : {home + "/Books", work + "/~/Books", work + "/My Books", work + "/Tom's"}) {
    write_file(lib + "/x.epub");
    write_file(lib + "/x.pdf");
  }
  const struct {
    std::string typed;
    std::string lib;
  } cases[] = {
      {"~/Books", home + "/Books"},
      {"'" + work + "/My Books' ", work + "/My Books"},
      {"'" + work + "/Tom'\\''s' ", work + "/Tom's"},
  };
  for (const auto& c : cases) {
    terminal_run terminal({epub_first_exe}, {"HOME=" + home}, work);
    ASSERT_TRUE(terminal.shows("请输入要整理的书库目录:")) << terminal.screen();
    terminal.type(c.typed + "\n");
    EXPECT_EQ(terminal.ended(30s), 0) << c.typed;
    EXPECT_NE(terminal.screen().find("删除:" + c.lib + "/x.pdf\n"), std::string::npos) << terminal.screen();
    EXPECT_FALSE(path_exists(c.lib + "/x.pdf")) << c.typed;
  }
  const auto piped = run_program(epub_first_exe, {.input = "~/Books\r\n", .cwd = work, .env = {"HOME=" + home}});
  EXPECT_EQ(piped.out, "删除:" + work + "/~/Books/x.pdf\n");
}

}  // namespace
}  // namespace bookcull
