// The Windows builds, run under Wine on real folder trees and answered
// through standard input with the Z: drive's view of them. Output lines end
// in "\r\n" there.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <regex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "book_makers.h"
#include "books/title_key.h"
#include "run_program.h"
#include "temp_dir.h"
#include "trash_contents.h"

namespace bookcull {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kWindowsBuild = BOOKCULL_WINDOWS_BUILD_DIR;
const std::string kWine = BOOKCULL_WINE;
const std::string kWinePrefix = BOOKCULL_WINE_PREFIX;
const std::string kWineserver = BOOKCULL_WINESERVER;
const std::string kPackage = BOOKCULL_WINDOWS_PACKAGE;
const std::string kCmake = BOOKCULL_CMAKE;
const std::string kIcon = BOOKCULL_WINDOWS_ICON;
// Where the folders that the test prefix's desktop is asked to open are
// recorded, for runs that do not look at them.
const std::string kOpenedElsewhere = BOOKCULL_WINE_OPENED;

const std::string kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\r\n";
const std::string kDeleted = "删除:";
const std::string kFallback = "删除不了,将调用cmd命令删除！";
const std::string kRootUnreadable = "无法访问所选目录:";
// On standard error.
const std::string kStillThere = "仍然删除不了:";
const std::string kOutputFailed = "无法写出删除记录，删除到此为止。已删除而没有记下的文件:";
const std::string kNoWorkingFolder = "无法确定当前目录，相对路径无从谈起：请给出完整路径。\r\n";
const std::string kFolderReplaced = "这个目录已不是扫描时的那个目录，其中的文件一个也不删除:";
const std::string kGuarded =
    "这是整个文件系统的根目录、用户主目录或系统目录，整理它会删掉许多与书无关的文件。请选择存放书籍的子目录。\r\n";
// How a Windows program ends on Ctrl-C (STATUS_CONTROL_C_EXIT), as Wine
// reports it: the low byte.
constexpr int kCtrlCStatus = 0xC000013A & 0xFF;

std::string windows_exe(const std::string& build) { return kWindowsBuild + "/" + build + "/bookcull.exe"; }

// Standard error with the byte counts of its summary left out ("共 …"):
// where a test does not look at how many bytes went.
std::string without_sizes(const std::string& err) {
  static const std::regex size("共 [^\r\n]*");
  return std::regex_replace(err, size, "共 …");
}

// The Unix path as a Windows program sees it.
std::string dos(const std::string& path) { return "Z:" + path; }

// `path` with '\' separators, as the shell takes it.
std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// The settings every run under Wine gets. Wine takes Unix file names in
// the locale's encoding: UTF-8 here. Folders the run opens are recorded in
// `opened_record`.
std::vector<std::string> wine_settings(const std::string& opened_record, const std::string& prefix = kWinePrefix) {
  return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "LC_ALL=C.UTF-8", "WINEDLLOVERRIDES=winemenubuilder.exe=d",
          "BOOKCULL_OPENED=" + backslashed(dos(opened_record))};
}

program_result run_under_wine(const std::string& exe, program_options options,
                              const std::string& opened_record = kOpenedElsewhere,
                              const std::string& prefix = kWinePrefix) {
  if (options.launcher.empty()) options.launcher = {kWine};
  const auto settings = wine_settings(opened_record, prefix);
  options.env.insert(options.env.end(), settings.begin(), settings.end());
  program_result result = run_program(exe, options);
  // Wine's own complaints about a registry file it is loading
  // ("system.reg:33586: Malformed key …", seen when a prefix's copy was
  // taken while the shared prefix's server was saving it) are no line of
  // the program's.
  std::string err;
  std::istringstream lines(result.err);
  for (std::string line; std::getline(lines, line);) {
    const bool wines_own =
        line.starts_with("system.reg:") || line.starts_with("user.reg:") || line.starts_with("userdef.reg:");
    if (!wines_own) err += line + (lines.eof() ? "" : "\n");
  }
  result.err = err;
  return result;
}

program_result tidy(const std::string& answer, const std::string& build = "epub-first") {
  return run_under_wine(windows_exe(build), {.input = answer + "\r\n"});
}

// Whether the desktop was asked to open `folder` (a Windows path), and
// nothing else, as recorded in `record`; the opening runs on its own, so
// this waits for it a while.
bool opened(const std::string& record, const std::string& folder) {
  for (int wait = 0; wait < 300; ++wait) {
    if (read_file(record) == "[" + folder + "]\r\n") return true;
    usleep(100000);
  }
  return false;
}

void make_read_only(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0) << path; }

// The pictures in an .ico file, each as its bytes.
std::vector<std::string> icon_images(const std::string& ico) {
  const auto number = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(ico[at + k]);
    return static_cast<std::size_t>(value);
  };
  std::vector<std::string> images;
  if (ico.size() < 6) return images;
  for (std::size_t entry = 0; entry < number(4, 2); ++entry) {
    const std::size_t at = 6 + 16 * entry;
    if (at + 16 > ico.size()) break;
    images.push_back(ico.substr(number(at + 12, 4), number(at + 8, 4)));
  }
  return images;
}

// The summary a run that removed ends with, on standard error.
std::string removed(int files, const std::string& size) {
  return "已删除 " + std::to_string(files) + " 个文件，共 " + size + "\r\n";
}

// `text` with the system's reasons ("（Access denied.）" before a line's
// colon) taken out: their words are the system's, in its language.
std::string without_reasons(std::string text) {
  for (std::size_t open; (open = text.find("（")) != std::string::npos;) {
    const std::size_t close = text.find("）:", open);
    if (close == std::string::npos) break;
    text.erase(open, close + std::string("）").size() - open);
  }
  return text;
}

// Whether Wine shows the file as read-only: no one may write it.
bool is_read_only(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// The paths that the lines of `out` that start with `head` name.
std::set<std::string> reported(const std::string& out, const std::string& head) {
  std::set<std::string> paths;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(head)) paths.insert(line.substr(head.size()));
  }
  return paths;
}

// The test helper that holds a file open as another program would, without
// delete sharing, for as long as this lives.
class file_holder {
 public:
  explicit file_holder(const std::string& path) {
    int input[2], output[2];
    // Not inherited by the programs started later, so that letting go (the
    // end of the helper's input) is seen at once.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      for (const std::string& setting : wine_settings(kOpenedElsewhere)) putenv(strdup(setting.c_str()));
      const std::string helper = kWindowsBuild + "/tests/hold_file.exe";
      const std::string windows_path = backslashed(dos(path));
      execl(kWine.c_str(), kWine.c_str(), helper.c_str(), windows_path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    release_ = input[1];
    std::string said;
    char byte;
    while (said.size() < 5 && read(output[0], &byte, 1) == 1) said += byte;
    close(output[0]);
    holding_ = said == "held\n";
  }
  ~file_holder() {
    release();
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  // Lets the file go, without waiting for it.
  void release() {
    if (release_ >= 0) close(std::exchange(release_, -1));
  }
  file_holder(const file_holder&) = delete;
  file_holder& operator=(const file_holder&) = delete;
  bool holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

// Every path below `root`, links not followed.
std::set<std::string> paths_below(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(entry.path().string());
  return paths;
}

class Wine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!path_exists(kWindowsBuild + "/CMakeCache.txt")) {
      GTEST_SKIP() << "no Windows cross build is configured in " << kWindowsBuild
                   << " (cmake --preset windows && cmake --build build/windows)";
    }
    ASSERT_FALSE(kWine.empty()) << "Wine was not found when configuring";
    for (const char* build : {"epub-first", "mobi-first"}) {
      ASSERT_TRUE(path_exists(windows_exe(build))) << windows_exe(build) << " is not built";
    }
  }
};

TEST_F(Wine, EachBuildKeepsItsFirstFormatAndReportsWithChineseNames) {
  for (const auto& [build, gone] :
       {std::pair<std::string, std::vector<std::string>>{"epub-first", {"c/.隐藏.pdf", "x.mobi", "b/x.pdf"}},
        {"mobi-first", {"c/.隐藏.pdf", "a/x.epub", "b/x.pdf"}}}) {
    temp_dir dir;
    const std::string lib = dir / "书库";
    write_file(lib + "/a/x.epub");
    write_file(lib + "/b/x.pdf");
    write_file(lib + "/x.mobi");
    write_file(lib + "/c/y.txt");
    write_file(lib + "/红楼梦/红楼梦 (脂评本).epub", "keep");
    write_file(lib + "/红楼梦 (脂评本).txt");
    write_file(lib + "/.隐藏.epub");  // hidden, as Wine shows dot files
    write_file(lib + "/c/.隐藏.pdf");
    const auto before = snapshot(lib);
    const auto result = tidy(dos(lib), build);
    EXPECT_EQ(result.status, 0) << build;
    std::string expected_out;
    for (const std::string& name : gone) expected_out += kDeleted + dos(lib) + "/" + name + "\r\n";
    EXPECT_EQ(result.out, expected_out + kDeleted + dos(lib) + "/红楼梦 (脂评本).txt\r\n") << build;
    EXPECT_EQ(result.err, removed(4, "16 B")) << build << ": the summary, and nothing else";
    auto expected = before;
    for (const std::string& name : gone) expected.erase(lib + "/" + name);
    expected.erase(lib + "/红楼梦 (脂评本).txt");
    EXPECT_EQ(snapshot(lib), expected) << build;
  }
}

TEST_F(Wine, AReadOnlyDuplicateTakesTheFallbackLineAndIsRemoved) {
  temp_dir dir;
  write_file(dir / "lib/x.epub", "the book");
  write_file(dir / "lib/x.pdf", "another copy");
  make_read_only(dir / "lib/x.pdf");
  // Another name of the same file, outside the tree: the attribute belongs
  // to the file, and this name must keep it.
  make_hard_link(dir / "lib/x.pdf", dir / "elsewhere.pdf");
  const auto result = tidy(dos(dir / "lib"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kFallback + dos(dir / "lib/x.pdf") + "\r\n");
  // Why the plain deletion failed, then the summary.
  EXPECT_EQ(without_reasons(result.err), "删除不了:" + dos(dir / "lib/x.pdf") + "\r\n" + removed(1, "12 B"));
  EXPECT_NE(without_reasons(result.err), result.err);
  EXPECT_FALSE(path_exists(dir / "lib/x.pdf"));
  EXPECT_EQ(read_file(dir / "lib/x.epub"), "the book");
  EXPECT_EQ(read_file(dir / "elsewhere.pdf"), "another copy");
  EXPECT_TRUE(is_read_only(dir / "elsewhere.pdf"));
}

TEST_F(Wine, ReadOnlyFilesWithShellCharactersAreRemovedAndNothingElseIsTouched) {
  // What a command shell would expand, split or escape, even inside quotes.
  const std::string names[] = {"%OS%",         "100% %PATH%",   "Tom & Jerry",      "a^b^^c",
                               "bang! !OS! x", "  two  blanks", "a & b ^ c ! d % e"};
  temp_dir dir;
  const std::string lib = dir / "lib";
  for (const std::string& name : names) {
    write_file(lib + "/keep/" + name + ".epub", "keeper");
    write_file(lib + "/" + name + ".pdf", "duplicate");
    make_read_only(lib + "/" + name + ".pdf");
    // Near misses that are in no duplicate set.
    write_file(lib + "/" + name, "no extension");
    write_file(lib + "/" + name + ".pdf.bak", "single");
    write_file(lib + "/sub/" + name, "no extension below");
    make_read_only(lib + "/sub/" + name);
  }
  write_file(lib + "/Windows_NT.pdf", "what %OS% expands to");
  write_file(lib + "/Tom", "half a name");
  write_file(lib + "/Jerry.pdf", "the other half");
  const auto before = snapshot(lib);
  const auto result = tidy(dos(lib));
  EXPECT_EQ(result.status, 0);
  auto expected = before;
  for (const std::string& name : names) {
    EXPECT_NE(result.out.find(kFallback + dos(lib) + "/" + name + ".pdf\r\n"), std::string::npos) << name;
    expected.erase(lib + "/" + name + ".pdf");
  }
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), std::ssize(names)) << result.out;
  EXPECT_EQ(snapshot(lib), expected);
}

TEST_F(Wine, PathsPastTwoHundredSixtyCharactersWork) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  // Eight folders of 40 characters each: far past 260 characters.
  std::string deep = lib;
  for (int level = 0; level < 8; ++level)
    deep += "/第" + std::to_string(level) +
            "层很长很长的中文书名目录很长很长的中文书名目录很长很长的中文书名目录很长的目录";
  ASSERT_GT(fs::path(deep).u16string().size(), 300u);
  write_file(deep + "/红楼梦.epub", "keep");
  write_file(deep + "/红楼梦.txt");
  write_file(deep + "/西游记.pdf");
  make_read_only(deep + "/西游记.pdf");
  write_file(lib + "/西游记.mobi", "keep");
  const auto result = tidy(dos(lib));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + dos(deep) + "/红楼梦.txt\r\n" + kFallback + dos(deep) + "/西游记.pdf\r\n");
  EXPECT_FALSE(path_exists(deep + "/红楼梦.txt"));
  EXPECT_FALSE(path_exists(deep + "/西游记.pdf"));
  EXPECT_EQ(read_file(deep + "/红楼梦.epub"), "keep");
  EXPECT_EQ(read_file(lib + "/西游记.mobi"), "keep");

  // The long folder answered directly, in the '\' form.
  write_file(deep + "/水浒传.azw3", "keep");
  write_file(deep + "/水浒传.html");
  const auto again = tidy(backslashed(dos(deep)) + "\\");
  EXPECT_EQ(again.out, kDeleted + dos(deep) + "/水浒传.html\r\n");
  EXPECT_EQ(read_file(deep + "/水浒传.azw3"), "keep");
}

TEST_F(Wine, NamesEndingInABlankOrADotAreTakenLiterally) {
  // The plain Windows path form drops a trailing blank or dot, and so would
  // name another file, or none.
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/x.epub", "keep");
  write_file(lib + "/x.pdf ");
  make_read_only(lib + "/x.pdf ");
  write_file(lib + "/卷一./x.txt ");
  write_file(lib + "/卷一./y.epub", "single");
  const auto result = tidy(dos(lib));
  // The blank that ends a name is shown.
  EXPECT_EQ(result.out, kFallback + dos(lib) + "/x.pdf\\x20\r\n" + kDeleted + dos(lib) + "/卷一./x.txt\\x20\r\n");
  EXPECT_FALSE(path_exists(lib + "/x.pdf "));
  EXPECT_FALSE(path_exists(lib + "/卷一./x.txt "));
  EXPECT_EQ(read_file(lib + "/卷一./y.epub"), "single");
  EXPECT_EQ(read_file(lib + "/x.epub"), "keep");
}

TEST_F(Wine, AMissingRootIsReportedAndNothingHappens) {
  temp_dir dir;
  write_file(dir / "x.epub");
  write_file(dir / "x.pdf");
  const struct {
    std::string answer;
    std::string reason;
  } cases[] = {
      {dos(dir / "missing"), "不存在"},
      {dos(dir / "missing/below"), "不存在"},
      {"Q:\\books", "不存在"},  // no such drive
      {dos(dir / "x.epub"), "不是目录"},
  };
  for (const auto& c : cases) {
    const auto result = tidy(c.answer);
    EXPECT_EQ(result.status, 1) << c.answer;
    std::string shown = c.answer;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    EXPECT_EQ(result.out, "无法访问所选目录:" + shown + "\r\n");
    EXPECT_EQ(result.err, "原因：" + c.reason + "\r\n") << c.answer;
  }
  // The part before a NUL names a real folder, but the answer does not.
  const auto result = tidy(dos(dir.path()) + std::string("\0/x", 3));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "无法访问所选目录:" + dos(dir.path()) + "\\x00/x\r\n");
  EXPECT_TRUE(path_exists(dir / "x.pdf"));
}

TEST_F(Wine, TypedAnswersAreTidiedLikeTheDialogsAnswer) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  const struct {
    std::string answer;
    std::string cwd;
  } cases[] = {
      {"lib", dir.path()},  // relative to the working folder
      {".\\lib\\", dir.path()},
      {quoted(backslashed(dos(lib))), ""},          // as "Copy as path" gives it
      {dos(dir.path()) + "//./other/../lib/", ""},  // '..' as Windows takes it: by the text
  };
  for (const auto& c : cases) {
    write_file(lib + "/a/x.epub");
    write_file(lib + "/b/x.pdf");
    const auto result = run_under_wine(windows_exe("epub-first"), {.input = c.answer + "\n", .cwd = c.cwd});
    EXPECT_EQ(result.out, kDeleted + dos(lib) + "/b/x.pdf\r\n") << c.answer;
  }
  // An answer in a file works like a piped one; only its first line counts.
  write_file(lib + "/b/x.pdf");
  write_file(dir / "other/y.epub");
  write_file(dir / "other/y.txt");
  write_file(dir / "answer", dos(lib) + "\r\n" + dos(dir / "other") + "\r\n");
  const auto result = run_under_wine(windows_exe("epub-first"), {.stdin_path = dir / "answer"});
  EXPECT_EQ(result.out, kDeleted + dos(lib) + "/b/x.pdf\r\n");
  EXPECT_TRUE(path_exists(dir / "other/y.txt"));
}

TEST_F(Wine, ADriveRootGetsADoubledSeparator) {
  temp_dir dir;
  write_file(dir / "x.epub");
  write_file(dir / "b/x.pdf");
  // A drive of its own for this folder, so that its root is the folder. It
  // stays until the opening has happened, which starts in that folder.
  struct drive_mapping {
    std::string link = kWinePrefix + "/dosdevices/y:";
    explicit drive_mapping(const std::string& target) {
      std::error_code ignored;
      fs::remove(link, ignored);
      fs::create_directory_symlink(target, link);
    }
    ~drive_mapping() {
      std::error_code ignored;
      fs::remove(link, ignored);
    }
  } mapping(dir.path());
  const auto result = run_under_wine(windows_exe("epub-first"), {.input = "Y:\\\n"}, dir / "opened");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + "Y://b/x.pdf\r\n");
  EXPECT_FALSE(path_exists(dir / "b/x.pdf"));
  EXPECT_TRUE(path_exists(dir / "x.epub"));
  EXPECT_TRUE(opened(dir / "opened", "Y:\\")) << read_file(dir / "opened");
}

// desktop.ini and Thumbs.db, hidden system files, lie in many folders and
// belong to the system's view of them, not to the library: they take no
// part, and no other system file does. A folder with the system attribute
// (as one with an icon of its own may have) is walked like any other.
TEST_F(Wine, SystemFilesTakeNoPart) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  for (const std::string& folder : {lib, lib + "/a", lib + "/b"}) {
    write_file(folder + "/desktop.ini", "[.ShellClassInfo]");
    write_file(folder + "/Thumbs.db", "thumbnails");
  }
  write_file(lib + "/a/y.epub", "a system file");
  write_file(lib + "/b/y.pdf", "its only book");
  write_file(lib + "/x.epub", "keep");
  write_file(lib + "/shelf/x.pdf");
  const std::string windows_lib = backslashed(dos(lib));
  std::string command;
  for (const std::string name : {"desktop.ini", "Thumbs.db", "y.epub"}) {
    // Wine's attrib takes one attribute a call.
    command += "attrib +s " + windows_lib + "\\" + name + " /s & attrib +h " + windows_lib + "\\" + name + " /s & ";
  }
  command += "attrib +s " + windows_lib + "\\shelf";
  const auto marked = run_under_wine("cmd", {.stdin_path = "/dev/null", .args = {"/c", command}});
  ASSERT_EQ(marked.status, 0) << marked.out << marked.err;
  const auto before = snapshot(lib);
  const auto result = tidy(dos(lib));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + dos(lib) + "/shelf/x.pdf\r\n");
  auto expected = before;
  expected.erase(lib + "/shelf/x.pdf");
  EXPECT_EQ(snapshot(lib), expected);
}

// A drive's Recycle Bin ($RECYCLE.BIN) and System Volume Information are
// hidden system folders. The bin's copy of a book sorts first ('$') and
// would be kept while the live copy went; emptying the bin would then lose
// the book. Such folders are not walked; a folder that is only hidden, or
// only a system folder, is.
TEST_F(Wine, HiddenSystemFoldersAreNotWalked) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/$RECYCLE.BIN/S-1-5-21-1000/红楼梦.epub", "in the bin");
  write_file(lib + "/$RECYCLE.BIN/S-1-5-21-1000/西游记.epub", "in the bin");
  write_file(lib + "/System Volume Information/红楼梦.pdf", "the system's");
  write_file(lib + "/书/红楼梦.epub", "the live copy");
  write_file(lib + "/隐藏/西游记.epub", "in a hidden folder");
  write_file(lib + "/系统/西游记.txt", "in a system folder");
  // Wine's attrib takes one attribute a call, no quotes, and a folder's
  // name with a blank only as a pattern, with /d.
  const std::string command =
      "attrib +h $RECYCLE.BIN & attrib +s $RECYCLE.BIN & attrib +h System?Volume?Information /d & "
      "attrib +s System?Volume?Information /d & attrib +h 隐藏 & attrib +s 系统 & attrib /d *";
  const auto marked = run_under_wine("cmd", {.stdin_path = "/dev/null", .cwd = lib, .args = {"/c", command}});
  ASSERT_EQ(marked.status, 0) << marked.out << marked.err;
  for (const std::string folder : {"$RECYCLE.BIN", "System Volume Information"}) {
    ASSERT_NE(marked.out.find(" S  H        " + backslashed(dos(lib)) + "\\" + folder + "\r\n"), std::string::npos)
        << marked.out;
  }
  ASSERT_EQ(marked.status, 0) << marked.out << marked.err;
  const auto before = snapshot(lib);
  const auto result = run_under_wine(windows_exe("epub-first"), {.args = {"--no-open", dos(lib)}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + dos(lib) + "/系统/西游记.txt\r\n");
  EXPECT_EQ(result.err, removed(1, "18 B"));
  auto expected = before;
  expected.erase(lib + "/系统/西游记.txt");
  EXPECT_EQ(snapshot(lib), expected);
}

// Of equal names, the copy kept is the one met first in the order NTFS
// keeps names in: UTF-16 units compared upper-cased, so "a" comes before
// "B" and before "_" (byte order would put both first). Wine lists in that
// order itself; the scan puts every listing in it, whatever the file system
// hands out (FAT and exFAT keep copy order).
TEST_F(Wine, TheCopyKeptIsTheFirstInTheOrderNtfsKeepsNames) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/B/x.epub");
  write_file(lib + "/a/x.epub", "kept");
  write_file(lib + "/_/y.epub");
  write_file(lib + "/a/y.epub", "kept");
  const auto result = run_under_wine(windows_exe("epub-first"), {.args = {"--no-open", dos(lib)}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + dos(lib) + "/B/x.epub\r\n" + kDeleted + dos(lib) + "/_/y.epub\r\n");
  EXPECT_EQ(read_file(lib + "/a/x.epub"), "kept");
  EXPECT_EQ(read_file(lib + "/a/y.epub"), "kept");
}

// The preview adds up what would go, from each file's size.
TEST_F(Wine, ThePreviewCountsTheBytesThatWouldGo) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/x.epub", "keep");
  write_file(lib + "/a/x.pdf", std::string(1234, 'p'));
  write_file(lib + "/b/x.txt", std::string(5678, 't'));
  write_file(lib + "/y.mobi", "keep");
  write_file(lib + "/y.azw3", std::string(100000, 'a'));
  const auto before = snapshot(lib);
  const auto result = run_under_wine(windows_exe("mobi-first"), {.args = {"-n", dos(lib)}});
  EXPECT_EQ(result.status, 0);
  // 1234 + 5678 + 100000 bytes: 106.9 kB.
  EXPECT_NE(result.err.find(" 106.9 kB"), std::string::npos) << result.err;
  EXPECT_EQ(snapshot(lib), before);
}

TEST_F(Wine, TheFolderOpensAtTheEndInTheShellsForm) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  const auto result = run_under_wine(windows_exe("epub-first"), {.input = dos(dir / "lib") + "/\n"}, dir / "opened");
  EXPECT_EQ(result.out, kNoDuplicates);
  EXPECT_TRUE(opened(dir / "opened", backslashed(dos(dir / "lib/")))) << read_file(dir / "opened");
}

TEST_F(Wine, HardLinksAndFolderCyclesNeverCostACopy) {
  // Wine shows Unix links as the files and folders they lead to, so these
  // are caught by the identity of what they reach.
  temp_dir dir;
  write_file(dir / "lib/shelf/x.epub", "the book");
  make_hard_link(dir / "lib/shelf/x.epub", dir / "lib/x.pdf");
  make_symlink("../shelf/x.epub", dir / "lib/other/x.epub");
  write_file(dir / "lib/a/y.epub");
  write_file(dir / "lib/b/y.pdf");
  make_symlink("..", dir / "lib/a/up");
  make_symlink(".", dir / "lib/a/self");
  make_symlink("a", dir / "lib/alias");
  const auto result = tidy(dos(dir / "lib"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + dos(dir / "lib/b/y.pdf") + "\r\n");
  EXPECT_EQ(read_file(dir / "lib/shelf/x.epub"), "the book");
  EXPECT_EQ(read_file(dir / "lib/x.pdf"), "the book");
  EXPECT_TRUE(path_exists(dir / "lib/a/y.epub"));
}

// -c reads through the Windows layer: copies under other names go, a larger
// set of one size is told apart, a hard link is no copy of its own file, and
// the same name and format with other bytes stays.
TEST_F(Wine, ContentsAreComparedThroughTheFolderHandles) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  const std::string big(3'000'000, 'b');
  write_file(lib + "/三体.epub", big);
  write_file(lib + "/下载/三体 (1).epub", big);
  write_file(lib + "/下载/三体 (1).mobi", "as mobi");
  write_file(lib + "/Dune.epub", "first edition");
  write_file(lib + "/a/Dune.EPUB", "other edition");  // sorts first: the keeper
  make_hard_link(lib + "/Dune.epub", lib + "/Dune (linked).epub");
  for (int i = 0; i < 10; ++i) {
    // Ten of one size, the same first block; twins two by two, told apart
    // only at the end.
    write_file(lib + "/set/f" + std::to_string(i) + ".pdf", std::string(5000, 'x') + std::to_string(i / 2));
  }
  const auto result = run_under_wine(windows_exe("epub-first"), {.args = {"-c", "--no-open", dos(lib)}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string expected;
  // 三体 (1).mobi is tied to 三体 only through 三体 (1).epub: no twin, no
  // sibling of its own stays, so it stays.
  for (const char* gone :
       {"/set/f1.pdf", "/set/f3.pdf", "/set/f5.pdf", "/set/f7.pdf", "/set/f9.pdf", "/下载/三体 (1).epub"}) {
    expected += kDeleted + dos(lib) + gone + "\r\n";
  }
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "内容不同，保留:" + dos(lib) + "/Dune.epub\r\n已删除 6 个文件，共 3.0 MB\r\n");
  EXPECT_EQ(read_file(lib + "/三体.epub"), big);
  EXPECT_EQ(read_file(lib + "/下载/三体 (1).mobi"), "as mobi");
  EXPECT_TRUE(path_exists(lib + "/Dune (linked).epub") && path_exists(lib + "/set/f8.pdf"));
}

// The Windows build of the metadata readers (zlib from Debian's MinGW
// build, expat compiled from Debian's source) reads each format as the
// Linux build does, through tests/metadata_check.cpp.
TEST_F(Wine, TheMetadataReadersReadEachFormat) {
  temp_dir dir;
  const struct {
    const char* name;
    std::string bytes;
    const char* extension;
    std::string printed;
  } books[] = {
      {"a.epub",
       test::make_epub(test::package_document("<dc:title>三体</dc:title><dc:creator>刘慈欣</dc:creator>"
                                              "<dc:identifier>urn:isbn:9787536692930</dc:identifier>")),
       "epub", "read\r\ntitle: 三体\r\nauthor: 刘慈欣\r\nidentifier: urn:isbn:9787536692930\r\n"},
      {"b.epub",
       test::make_epub("<?xml version=\"1.0\" encoding=\"GBK\"?><package><metadata><dc:title>\xbb\xee\xd7\xc5"
                       "</dc:title></metadata></package>"),
       "epub", "read\r\ntitle: 活着\r\n"},
      {"c.azw3", test::make_mobi("Dune", {{100, "Frank Herbert"}, {113, "B00B7NPRY8"}}), "azw3",
       "read\r\ntitle: Dune\r\nauthor: Frank Herbert\r\nidentifier: B00B7NPRY8\r\n"},
      {"d.pdf", test::make_pdf_with_object_stream("<< /Title <FEFF6D3B7740> /Author (Yu Hua) >>"), "pdf",
       "read\r\ntitle: 活着\r\nauthor: Yu Hua\r\n"},
      {"e.fb2", test::make_fb2("windows-1251", "<book-title>\xc2\xee\xe9\xed\xe0</book-title>"), "fb2",
       "read\r\ntitle: Война\r\n"},
      {"f.epub", test::make_epub("<!DOCTYPE p [<!ENTITY a \"b\">]><package/>"), "epub", "unreadable\r\ntitle: \r\n"},
  };
  for (const auto& book : books) {
    SCOPED_TRACE(book.name);
    write_file(dir / book.name, book.bytes);
    const auto result = run_under_wine(kWindowsBuild + "/tests/metadata_check.exe",
                                       {.stdin_path = "/dev/null", .args = {dos(dir / book.name), book.extension}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, book.printed);
  }
}

TEST_F(Wine, ACancelAndAConsoleWithoutDialogEndWithTheCongratulation) {
  for (const std::string input : {"", "\r\n", "\n"}) {
    const auto result = run_under_wine(windows_exe("epub-first"), {.input = input});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kNoDuplicates);
  }
  // Standard input that is neither a pipe nor a file: the dialog is asked
  // first; with no display it cannot show, so the prompt asks instead, and
  // the end of input cancels.
  const auto result = run_under_wine(windows_exe("epub-first"), {.stdin_path = "/dev/null"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kNoDuplicates);
  EXPECT_EQ(result.err, "请输入要整理的书库目录: ");
}

TEST_F(Wine, OnAConsoleTheLinesAreChineseCharacters) {
  // `script` gives the program a terminal, which Wine turns into a console;
  // what the console shows comes back as the terminal's UTF-8.
  temp_dir dir;
  write_file(dir / "lib/红楼梦.epub");
  write_file(dir / "lib/红楼梦.txt");
  write_file(dir / "answer", dos(dir / "lib") + "\r\n");
  std::string command = "env";
  for (const std::string& setting : wine_settings(kOpenedElsewhere)) command += " '" + setting + "'";
  command += " script -q -e -c \"'" + kWine + "' '" + windows_exe("epub-first") + "' < '" + dir / "answer" +
             "'\" /dev/null > '" + dir / "screen" + "' 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir / "screen");
  EXPECT_NE(read_file(dir / "screen").find("删除:" + dos(dir / "lib/红楼梦.txt") + "\r"), std::string::npos)
      << read_file(dir / "screen");
  EXPECT_FALSE(path_exists(dir / "lib/红楼梦.txt"));
}

// Wine makes a terminal the console of the program started on it, and that
// console is then the program's alone, as the window of a program
// double-clicked on Windows is; started from cmd, it is shared with cmd.
TEST_F(Wine, AConsoleOfItsOwnKeepsTheLinesUntilEnter) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.pdf");
  terminal_run console({kWine, windows_exe("epub-first")}, wine_settings(kOpenedElsewhere));
  ASSERT_TRUE(console.shows("请输入要整理的书库目录:")) << console.screen();
  console.type(backslashed(dos(dir / "lib")) + "\r");
  ASSERT_TRUE(console.shows("按回车键关闭窗口")) << console.screen();
  EXPECT_NE(console.screen().find(kDeleted + dos(dir / "lib/x.pdf")), std::string::npos) << console.screen();
  EXPECT_FALSE(path_exists(dir / "lib/x.pdf"));
  EXPECT_EQ(console.ended(3s), std::nullopt) << "it did not wait for Enter";
  console.type("\r");
  EXPECT_EQ(console.ended(30s), 0) << console.screen();
}

TEST_F(Wine, AConsoleSharedWithCmdIsLeftAtOnce) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.pdf");
  terminal_run console({kWine, "cmd", "/c", backslashed(windows_exe("epub-first"))}, wine_settings(kOpenedElsewhere));
  ASSERT_TRUE(console.shows("请输入要整理的书库目录:")) << console.screen();
  console.type(backslashed(dos(dir / "lib")) + "\r");
  EXPECT_EQ(console.ended(30s), 0) << console.screen();
  EXPECT_NE(console.screen().find(kDeleted + dos(dir / "lib/x.pdf")), std::string::npos) << console.screen();
  EXPECT_EQ(console.screen().find("按回车键"), std::string::npos) << console.screen();
}

// Answers piped from cmd as people write them, in a console window: cmd
// keeps the blank before '|', quotes stay in what "echo" writes, and after
// "chcp 936" (a Chinese Windows' console code page) "echo" writes GBK.
TEST_F(Wine, AnswersPipedFromCmdAreTakenAsMeant) {
  const struct {
    std::string folder;
    std::string answer;   // as typed after "echo", {} standing for the folder
    std::string command;  // %ANSWER% and %EXE% are filled in by cmd
  } cases[] = {
      {"lib", "{}", "echo %ANSWER% | %EXE%"},
      {"my books", "\"{}\"", "echo %ANSWER%| %EXE%"},
      {"书库", "{}", "chcp 936 >nul & echo %ANSWER%| %EXE%"},
      // The second byte of 籠 in GBK is the code of '\'.
      {"籠 书库", "\"{}\"", "chcp 936 >nul & echo %ANSWER% | %EXE%"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const std::string lib = dir / c.folder;
    write_file(lib + "/x.epub");
    write_file(lib + "/x.pdf");
    std::string answer = c.answer;
    answer.replace(answer.find("{}"), 2, backslashed(dos(lib)));
    auto env = wine_settings(kOpenedElsewhere);
    env.push_back("ANSWER=" + answer);
    env.push_back("EXE=" + quoted(backslashed(windows_exe("epub-first"))));
    terminal_run console({kWine, "cmd", "/c", c.command}, env);
    EXPECT_EQ(console.ended(60s), 0) << c.command << console.screen();
    EXPECT_NE(console.screen().find(kDeleted + dos(lib) + "/x.pdf"), std::string::npos) << c.folder << console.screen();
    EXPECT_FALSE(path_exists(lib + "/x.pdf")) << c.folder;
    EXPECT_TRUE(path_exists(lib + "/x.epub")) << c.folder;
  }
}

// Piped with no console at all, the bytes come in the code page of the
// system's language: a Chinese Windows' is GBK, whatever the program's UTF-8
// manifest makes it report for itself. Wine takes the system's language from
// the locale, which is made here (file names stay UTF-8 in it).
TEST_F(Wine, AnAnswerInTheSystemsCodePageIsTakenAsMeant) {
  temp_dir dir;
  const auto made = run_program(
      "/usr/bin/localedef", {.stdin_path = "/dev/null", .args = {"-i", "zh_CN", "-f", "UTF-8", dir / "zh_CN.UTF-8"}});
  ASSERT_TRUE(path_exists(dir / "zh_CN.UTF-8/LC_CTYPE"))
      << "cannot make the zh_CN.UTF-8 locale (Debian package locales)\n"
      << made.out << made.err;
  const std::string lib = dir / "书库/红楼梦";
  write_file(lib + "/x.epub");
  write_file(lib + "/x.pdf");
  // "Z:<dir>\书库\红楼梦" in GBK.
  const std::string answer = backslashed(dos(dir.path())) + "\\\xCA\xE9\xBF\xE2\\\xBA\xEC\xC2\xA5\xC3\xCE \r\n";
  auto env = wine_settings(kOpenedElsewhere);
  env.push_back("LOCPATH=" + dir.path());
  env.push_back("LC_ALL=zh_CN.UTF-8");
  const auto result = run_program(windows_exe("epub-first"), {.input = answer, .env = env, .launcher = {kWine}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + dos(lib) + "/x.pdf\r\n");
  EXPECT_FALSE(path_exists(lib + "/x.pdf"));
}

TEST_F(Wine, TheZipHoldsBothBuildsAReadMeAndTheLicenceAndTheyRunFromIt) {
  ASSERT_TRUE(path_exists(kPackage)) << kPackage << " is not built (cmake --build build/windows --target package)";
  temp_dir dir;
  const std::string unpacked = dir / "unpacked";
  make_folder(unpacked);
  const std::string unzip = "cd '" + unpacked + "' && '" + kCmake + "' -E tar xf '" + kPackage + "'";
  ASSERT_EQ(std::system(unzip.c_str()), 0);
  const std::string top = unpacked + "/" + fs::path(kPackage).stem().string();
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(top)) entries.insert(entry.path().filename().string());
  EXPECT_EQ(entries, (std::set<std::string>{"LICENSE.txt", "README.txt", "Unicode-data-LICENSE.txt", "epub-first",
                                            "expat-LICENSE.txt", "mobi-first", "utf8proc-LICENSE.txt",
                                            "xxHash-LICENSE.txt", "zlib-LICENSE.txt"}));
  // The read-me and the licence with CR LF line ends, which every Windows
  // tool shows as lines.
  const std::string readme = read_file(top + "/README.txt");
  EXPECT_GT(std::count(readme.begin(), readme.end(), '\n'), 50);
  const std::string licence = read_file(top + "/LICENSE.txt");
  EXPECT_NE(licence.find("MIT License\r\n"), std::string::npos) << licence;
  EXPECT_NE(licence.find(" bookcull contributors\r\n"), std::string::npos) << licence;
  // xxHash, compiled in, with its notice as its licence asks.
  const std::string xxhash = read_file(top + "/xxHash-LICENSE.txt");
  EXPECT_NE(xxhash.find("Copyright (C) "), std::string::npos) << xxhash;
  EXPECT_NE(xxhash.find("Redistributions in binary form must reproduce"), std::string::npos) << xxhash;
  EXPECT_NE(readme.find("xxHash-LICENSE.txt"), std::string::npos);
  // utf8proc, compiled in for folding titles, and the Unicode data that it
  // and the Traditional to Simplified table are made from.
  const std::string utf8proc = read_file(top + "/utf8proc-LICENSE.txt");
  EXPECT_NE(utf8proc.find("utf8proc license"), std::string::npos) << utf8proc;
  EXPECT_NE(utf8proc.find("Permission is hereby granted"), std::string::npos) << utf8proc;
  const std::string unicode = read_file(top + "/Unicode-data-LICENSE.txt");
  EXPECT_NE(unicode.find("UNICODE, INC. LICENSE AGREEMENT"), std::string::npos) << unicode;
  EXPECT_NE(readme.find("utf8proc-LICENSE.txt"), std::string::npos);
  EXPECT_NE(readme.find("Unicode-data-LICENSE.txt"), std::string::npos);
  // zlib and expat, which read what books say of themselves.
  const std::string zlib = read_file(top + "/zlib-LICENSE.txt");
  EXPECT_NE(zlib.find("Jean-loup Gailly and Mark Adler"), std::string::npos) << zlib;
  const std::string expat = read_file(top + "/expat-LICENSE.txt");
  EXPECT_NE(expat.find("Permission is hereby granted, free of charge"), std::string::npos) << expat;
  EXPECT_NE(readme.find("zlib-LICENSE.txt"), std::string::npos);
  EXPECT_NE(readme.find("expat-LICENSE.txt"), std::string::npos);
  for (const std::string* text : {&readme, &licence, &xxhash, &utf8proc, &unicode, &zlib, &expat}) {
    for (std::size_t at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && (*text)[at - 1] == '\r') << "a bare LF after " << text->substr(0, at);
    }
  }
  for (const auto& [build, kept] : {std::pair{"epub-first", "x.epub"}, std::pair{"mobi-first", "x.mobi"}}) {
    const std::string exe = top + "/" + build + "/bookcull.exe";
    ASSERT_TRUE(path_exists(exe)) << exe;
    // Wine has no path length limit to show it, so look for the manifest.
    EXPECT_NE(
        read_file(exe).find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"),
        std::string::npos);
    // The icon Explorer shows, every size of it.
    const auto images = icon_images(read_file(kIcon));
    EXPECT_GE(images.size(), 4u);
    for (const std::string& image : images) {
      EXPECT_NE(read_file(exe).find(image), std::string::npos) << build << ": an icon of " << image.size() << " bytes";
    }
    // Nothing beside the executable but the preview-then-confirm script: it
    // must need no DLL of its own.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(top + "/" + build)) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"bookcull.exe", "预览后确认.cmd"})) << build;
    // The script runs the build beside it with -i, and keeps the window
    // open; written with CR LF, in ASCII, as cmd reads any code page.
    const std::string script = read_file(top + "/" + build + "/预览后确认.cmd");
    EXPECT_NE(script.find("\r\n\"%~dp0bookcull.exe\" -i %*\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\r\npause\r\n"), std::string::npos) << script;
    EXPECT_EQ(script.find('\n'), script.find("\r\n") + 1);
    EXPECT_TRUE(std::all_of(script.begin(), script.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(readme.find("预览后确认.cmd"), std::string::npos);
    temp_dir lib;
    write_file(lib / "x.epub");
    write_file(lib / "x.mobi");
    const auto result = run_under_wine(exe, {.input = dos(lib.path()) + "\n"});
    EXPECT_EQ(result.status, 0) << build << result.err;
    EXPECT_TRUE(path_exists(lib / kept)) << build;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << build;
  }
}

TEST_F(Wine, HelpVersionAndUsageErrorsDoNothingElse) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.pdf");
  const auto before = snapshot(dir.path());
  const program_options with_answer = {.input = dos(dir / "lib") + "\r\n"};

  auto options = with_answer;
  options.args = {"--help"};
  auto result = run_under_wine(windows_exe("epub-first"), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out.starts_with("用法：bookcull.exe [选项]... [目录]...\r\n")) << result.out;
  EXPECT_TRUE(result.out.ends_with("\r\n  bookcull.exe -n ~/书库\r\n  bookcull.exe ~/书库\r\n")) << result.out;
  EXPECT_EQ(result.err, "");

  for (const auto& [build, first] : {std::pair{"epub-first", "EPUB"}, std::pair{"mobi-first", "MOBI"}}) {
    options.args = {"-V"};
    result = run_under_wine(windows_exe(build), options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "bookcull " BOOKCULL_VERSION " (" + std::string(first) + " 优先)\r\n");
  }

  options.args = {"--bogus", dos(dir / "lib")};
  result = run_under_wine(windows_exe("epub-first"), options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "bookcull.exe: 无法识别的选项 “--bogus”。用法见 “bookcull.exe --help”。\r\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A Windows user's switches and quotes never turn a preview into a
// deletion: "/n" was the folder "\n" and the run a real one in FOLDER.
TEST_F(Wine, WindowsSwitchesAndPathPatternsAreUsageErrorsAndSlashQuestionIsTheHelp) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.pdf");
  const auto before = snapshot(dir.path());
  const std::string lib = backslashed(dos(dir / "lib"));
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the usage error names
  } cases[] = {
      {{"/n", lib}, "“-n”"},
      {{"/t", lib}, "“-t”"},
      {{lib, "/N"}, "“-n”"},
      {{"/q", lib}, "“/q” 不是选项"},
      {{"-n", "-x", "a\\b", lib}, "不是路径"},
      {{"-n", "-x", "a/b", lib}, "不是路径"},
  };
  for (const auto& c : cases) {
    const auto result = run_under_wine(windows_exe("epub-first"), {.input = lib + "\r\n", .args = c.args});
    EXPECT_EQ(result.status, 2) << c.named;
    EXPECT_EQ(result.out, "") << c.named;
    EXPECT_TRUE(result.err.starts_with("bookcull.exe: ")) << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(snapshot(dir.path()), before) << c.named;
  }
  const auto help = run_under_wine(windows_exe("epub-first"), {.args = {"/?"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("用法：bookcull.exe [选项]... [目录]...\r\n")) << help.out;
  EXPECT_EQ(snapshot(dir.path()), before);
}

// -k "Z:\...\My Books\" "Z:\...\My DL\" typed in cmd: the '\' before each
// closing quote escapes it, and the C runtime hands over one argument.
TEST_F(Wine, AnArgumentMergedByAnEscapedQuoteIsRefused) {
  temp_dir dir;
  const std::string kept = dir / "My Books", dl = dir / "My DL";
  write_file(kept + "/x.epub");
  write_file(dl + "/x.epub");
  write_file(dl + "/x.pdf");
  const auto before = snapshot(dir.path());
  auto env = wine_settings(kOpenedElsewhere);
  env.push_back("KEPT=" + quoted(backslashed(dos(kept)) + "\\"));
  env.push_back("DL=" + quoted(backslashed(dos(dl)) + "\\"));
  env.push_back("EXE=" + quoted(backslashed(windows_exe("epub-first"))));
  terminal_run console({kWine, "cmd", "/c", "%EXE% --no-open -k %KEPT% %DL%"}, env);
  EXPECT_EQ(console.ended(60s), 2) << console.screen();
  EXPECT_NE(console.screen().find("双引号"), std::string::npos) << console.screen();
  EXPECT_EQ(snapshot(dir.path()), before);
}

// "\\?\Z:\...\lib " names the folder with the blank, not its neighbour.
TEST_F(Wine, AVerbatimPathWithATrailingBlankTidiesOnlyThatFolder) {
  temp_dir dir;
  for (const std::string lib : {"lib", "lib "}) {
    write_file(dir / (lib + "/x.epub"));
    write_file(dir / (lib + "/x.pdf"));
  }
  const auto result =
      run_under_wine(windows_exe("epub-first"), {.args = {"--no-open", "\\\\?\\" + backslashed(dos(dir / "lib "))}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kDeleted + dos(dir.path()) + "/lib\\x20/x.pdf\r\n");
  EXPECT_FALSE(path_exists(dir / "lib /x.pdf"));
  EXPECT_TRUE(path_exists(dir / "lib/x.pdf"));
}

TEST_F(Wine, AFolderArgumentIsTheAnswerAndNoOpenOpensNothing) {
  temp_dir dir;
  const std::string named = dir / "书库 (全)";
  const std::string piped = dir / "piped";
  for (const std::string& lib : {named, piped, dir / "opened"}) {
    write_file(lib + "/红楼梦.epub");
    write_file(lib + "/红楼梦.txt");
  }
  // The wide command line: Chinese names and blanks arrive whole, in either
  // separator form.
  for (const std::string& given : {dos(named), backslashed(dos(named)) + "\\"}) {
    write_file(named + "/红楼梦.txt");
    const auto result = run_under_wine(windows_exe("epub-first"),
                                       {.input = dos(piped) + "\r\n", .args = {"--no-open", given}}, dir / "record");
    EXPECT_EQ(result.status, 0) << given;
    EXPECT_EQ(result.out, kDeleted + dos(named) + "/红楼梦.txt\r\n") << given;
    EXPECT_EQ(result.err, removed(1, "4 B")) << given;
  }
  EXPECT_TRUE(path_exists(piped + "/红楼梦.txt"));
  // A run without --no-open, recorded in the same file: it is the only
  // folder there once it has come.
  const auto result = run_under_wine(windows_exe("epub-first"), {.args = {dos(dir / "opened")}}, dir / "record");
  EXPECT_EQ(result.out, kDeleted + dos(dir / "opened") + "/红楼梦.txt\r\n");
  EXPECT_TRUE(opened(dir / "record", backslashed(dos(dir / "opened/")))) << read_file(dir / "record");
}

TEST_F(Wine, SeveralFoldersAKeptLibraryAndNamesLeftOutWhateverTheirCase) {
  temp_dir dir;
  const std::string lib = dir / "书库", dl = dir / "下载", more = dir / "more";
  write_file(lib + "/红楼梦.epub", "the library's");
  write_file(dl + "/红楼梦.pdf");
  write_file(dl + "/a/x.epub");
  write_file(dl + "/.Git/x.pdf");    // left out, as ".git" in any case
  write_file(dl + "/metadata.opf");  // left out, as "*.OPF"
  write_file(more + "/x.pdf");
  write_file(more + "/metadata.opf");
  write_file(more + "/y.txt");
  write_file(dl + "/y.txt");
  const auto library_before = snapshot(lib);
  // The kept library named again as a folder to tidy, with the drive letter
  // in lower case, is the same folder: refused, nothing done.
  std::string lower_drive = dos(lib);
  lower_drive[0] = 'z';
  const auto refused =
      run_under_wine(windows_exe("epub-first"), {.args = {"--no-open", "-k", dos(lib), dos(dl), lower_drive}});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("是同一个目录或互相包含"), std::string::npos) << refused.err;
  EXPECT_TRUE(path_exists(dl + "/红楼梦.pdf"));
  const auto result = run_under_wine(
      windows_exe("epub-first"),
      {.args = {"--no-open", "-k", dos(lib), "-x", ".git", "-x", "*.OPF", dos(dl), backslashed(dos(more))}});
  EXPECT_EQ(result.status, 0) << result.err;
  // Groups in base-name order; the folder given first wins the tie of y.txt.
  EXPECT_EQ(result.out, kDeleted + dos(more) + "/x.pdf\r\n" + kDeleted + dos(more) + "/y.txt\r\n" + kDeleted + dos(dl) +
                            "/红楼梦.pdf\r\n");
  EXPECT_EQ(snapshot(lib), library_before);
  EXPECT_TRUE(path_exists(dl + "/.Git/x.pdf"));
  EXPECT_TRUE(path_exists(dl + "/metadata.opf"));
  EXPECT_TRUE(path_exists(more + "/metadata.opf"));
  EXPECT_TRUE(path_exists(dl + "/y.txt"));
}

// Wine shows a Unix link to a folder as the folder it leads to: each
// folder is placed by where it really lies all the same. A kept library's
// part left out by -x and reached through a link stays; a folder outside the
// chosen one is only read; a volume's trash is never walked; with -c a docx
// is a doc.
TEST_F(Wine, WhereAFolderReallyLiesDecidesWhetherItsFilesMayGo) {
  // (Wine's drive Z: has no Recycle Bin: -t takes the same decisions, tested on Linux.)
  for (const std::string action : {"", "-n"}) {
    temp_dir dir;
    const std::string kept = dir / "K", lib = dir / "F";
    write_file(kept + "/book.epub", "kept");
    write_file(kept + "/drafts/book.mobi", "kept draft");
    make_symlink("../K/drafts", lib + "/link");
    write_file(dir / "O/doc/a/README.txt", "the same read-me");
    write_file(dir / "O/doc/y.epub", "outside y");
    make_symlink("../O/doc", lib + "/docs");
    write_file(lib + "/README.txt", "the same read-me");
    write_file(lib + "/y.txt", "y as text");
    write_file(lib + "/.Trash-1000/files/novel.epub", "trashed");
    write_file(lib + "/books/novel.mobi", "the novel");
    write_file(lib + "/a.doc", "a doc");
    write_file(lib + "/a.docx", "a docx of other bytes");
    std::vector<std::string> args = {"--no-open", "-c", "-k", dos(kept), "-x", "drafts", dos(lib)};
    if (!action.empty()) args.insert(args.begin(), action);
    make_folder(dir / "home");
    const auto result =
        run_under_wine(windows_exe("epub-first"),
                       {.env = {"HOME=" + dir / "home", "XDG_DATA_HOME=" + dir / "home/data"}, .args = args});
    EXPECT_EQ(result.status, 0) << action << result.err;
    for (const char* stays : {"K/book.epub", "K/drafts/book.mobi", "O/doc/a/README.txt", "O/doc/y.epub",
                              "F/.Trash-1000/files/novel.epub", "F/books/novel.mobi", "F/a.doc", "F/a.docx"}) {
      EXPECT_TRUE(path_exists(dir / stays)) << action << ": " << stays;
      for (const char* gone : {"删除:", "将删除:"}) {
        EXPECT_EQ(result.out.find(gone + dos(dir / stays) + "\r\n"), std::string::npos) << action << ": " << result.out;
      }
    }
    // y.txt goes for its copy outside; README.txt for the one outside.
    for (const char* goes : {"F/README.txt", "F/y.txt"}) {
      EXPECT_EQ(path_exists(dir / goes), action == "-n") << action << ": " << goes;
      EXPECT_NE(result.out.find(dos(dir / goes)), std::string::npos) << action << ": " << result.out;
    }
    EXPECT_NE(result.err.find("这个链接通向所选目录之外，其中的文件只用来比较，一个也不删除:" + dos(lib + "/docs")),
              std::string::npos)
        << action << ": " << result.err;
  }
}

// While the question waits, a file is put in the keeper's place: the yes
// stands for what the preview showed, and the set stays whole.
TEST_F(Wine, AKeeperReplacedWhileTheQuestionWaitsKeepsItsSet) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/a.epub", "book a");
  write_file(lib + "/a.mobi", "book a as mobi");
  write_file(lib + "/x.epub", "book x");
  write_file(lib + "/x.mobi", "book x as mobi");
  write_file(dir / "new", "");
  terminal_run console({kWine, windows_exe("epub-first"), "-i", "--no-open", dos(lib)},
                       wine_settings(kOpenedElsewhere));
  ASSERT_TRUE(console.shows("[y/N]")) << console.screen();
  ASSERT_EQ(std::rename((dir / "new").c_str(), (lib + "/a.epub").c_str()), 0);
  console.type("y\r");
  ASSERT_TRUE(console.shows("按回车键关闭窗口")) << console.screen();
  console.type("\r");
  EXPECT_EQ(console.ended(30s), 1) << console.screen();
  EXPECT_NE(console.screen().find("要保留的文件已不在原处或已被替换"), std::string::npos) << console.screen();
  EXPECT_TRUE(path_exists(lib + "/a.mobi"));
  EXPECT_FALSE(path_exists(lib + "/x.mobi")) << "the other set goes";
}

TEST_F(Wine, JsonLinesParseAndNameEachFileAsTheLinesDo) {
  temp_dir dir;
  const std::string lib = dir / "书库 (全)";
  write_file(lib + "/a/红楼梦.epub", "keeper");
  write_file(lib + "/b/红楼梦.txt", "as text");
  write_file(lib + "/c/红楼梦.TXT", "no book");
  const auto result = run_under_wine(windows_exe("epub-first"), {.args = {"--json", "--no-open", dos(lib)}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<nlohmann::json> events;
  std::size_t start = 0;
  for (std::size_t end; (end = result.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    events.push_back(nlohmann::json::parse(result.out.substr(start, end - start)));
    // The sizes are the Windows layer's to tell; here what is told of them.
    EXPECT_TRUE(events.back()["bytes"].is_number_unsigned()) << events.back();
    events.back().erase("bytes");
  }
  EXPECT_EQ(start, result.out.size()) << result.out;
  // In the order of the lines: by extension, in byte order, among equal names.
  const std::vector<nlohmann::json> expected = {
      {{"event", "keep"}, {"group", 1}, {"path", dos(lib) + "/a/红楼梦.epub"}},
      {{"event", "delete"}, {"group", 1}, {"path", dos(lib) + "/c/红楼梦.TXT"}},
      {{"event", "delete"}, {"group", 1}, {"path", dos(lib) + "/b/红楼梦.txt"}},
      {{"event", "summary"}, {"action", "delete"}, {"groups", 1}, {"files", 2}},
  };
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(path_exists(lib + "/b/红楼梦.txt"));
  EXPECT_TRUE(path_exists(lib + "/a/红楼梦.epub"));
}

TEST_F(Wine, BooksOnlyPassesOverWhatIsNoBook) {
  for (const auto& [build, gone] : {std::pair{"epub-first", "/b/x.mobi"}, std::pair{"mobi-first", "/a/x.epub"}}) {
    temp_dir dir;
    const std::string lib = dir / "lib";
    for (const std::string name : {"a/x.epub", "b/x.mobi", "a/cover.jpg", "b/cover.jpg", "a/metadata.opf",
                                   "b/metadata.opf", "metadata.db", "a/notes.DOCX", "b/notes.md"}) {
      write_file(lib + "/" + name, name);
    }
    auto expected = snapshot(lib);
    const auto result = run_under_wine(windows_exe(build), {.args = {"-b", "--no-open", dos(lib)}});
    EXPECT_EQ(result.status, 0) << build;
    EXPECT_EQ(result.out, kDeleted + dos(lib) + gone + "\r\n") << build;
    expected.erase(lib + gone);
    EXPECT_EQ(snapshot(lib), expected) << build;
  }
}

// What the Recycle Bin does under Wine: the Wine in use here gives its drives
// no bin that answers, and does not carry out IFileOperation, so each
// duplicate stays with its line and the status is 1. Whatever a Wine does,
// no file may be gone without being in a trash, and no keeper may move.
TEST_F(Wine, TheTrashNeverDeletesForGood) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/a/x.epub", "keeper");
  write_file(lib + "/b/x.pdf", "x as pdf");
  write_file(lib + "/y.mobi", "keeper");
  write_file(lib + "/y.txt", "y as text");
  make_read_only(lib + "/y.txt");
  make_folder(dir / "home");
  const std::vector<std::string> duplicates = {lib + "/b/x.pdf", lib + "/y.txt"};
  const auto result =
      run_under_wine(windows_exe("epub-first"), {.env = {"HOME=" + dir / "home", "XDG_DATA_HOME=" + dir / "home/data"},
                                                 .args = {"--trash", "--no-open", dos(lib)}});
  std::string expected_out, expected_err;
  bool any_stayed = false;
  std::size_t moved = 0;
  for (const std::string& path : duplicates) {
    const bool stayed = path_exists(path);
    any_stayed = any_stayed || stayed;
    moved += !stayed;
    (stayed ? expected_err : expected_out) += (stayed ? "无法移到回收站:" : "移到回收站:") + dos(path) + "\r\n";
    if (!stayed) {
      const auto items = trash_contents(dir / "home/data/Trash");
      EXPECT_TRUE(
          std::any_of(items.begin(), items.end(), [&](const trashed_file& item) { return item.original == path; }))
          << path << " is gone but in no trash";
    }
  }
  // Then the summary: what went, and how many stayed.
  expected_err += "已移到回收站 " + std::to_string(moved) + " 个文件，共 …\r\n";
  if (moved < duplicates.size()) {
    const std::string stayed = std::to_string(duplicates.size() - moved);
    expected_err += "另有 " + stayed + " 个文件留在原处：移不进回收站 " + stayed + " 个\r\n";
  }
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(without_sizes(without_reasons(result.err)), expected_err);
  // Each line of a file that stayed says why, as on Linux.
  EXPECT_EQ(result.err.find("无法移到回收站:"), std::string::npos) << result.err;
  EXPECT_EQ(result.status, any_stayed ? 1 : 0);
  EXPECT_EQ(read_file(lib + "/a/x.epub"), "keeper");
  EXPECT_EQ(read_file(lib + "/y.mobi"), "keeper");
}

TEST_F(Wine, AFileHeldOpenByAnotherProgramStaysAndTheRunSaysSo) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/x.epub", "keep");
  write_file(lib + "/x.pdf", "held");
  write_file(lib + "/y.epub", "keep");
  write_file(lib + "/y.pdf");
  const file_holder holder(lib + "/x.pdf");
  ASSERT_TRUE(holder.holding());
  const auto result = tidy(dos(lib));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kFallback + dos(lib + "/x.pdf") + "\r\n" + kDeleted + dos(lib + "/y.pdf") + "\r\n");
  // Why, with the system's words, then the summary.
  EXPECT_EQ(without_reasons(result.err), "删除不了:" + dos(lib + "/x.pdf") + "\r\n" + kStillThere +
                                             dos(lib + "/x.pdf") + "\r\n" + removed(1, "4 B") +
                                             "另有 1 个文件留在原处：删除不了 1 个\r\n");
  EXPECT_NE(without_reasons(result.err), result.err);
  EXPECT_EQ(read_file(lib + "/x.pdf"), "held");
  EXPECT_FALSE(path_exists(lib + "/y.pdf"));
}

// Another program that has a file open for a moment (a virus scanner, the
// search indexer, Explorer making a thumbnail) only delays its deletion.
TEST_F(Wine, AFileHeldForAMomentIsDeletedOnceItIsLetGo) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/a.epub", "keep");
  write_file(lib + "/a.pdf");
  write_file(lib + "/x.epub", "keep");
  write_file(lib + "/x.pdf", "held");
  file_holder holder(lib + "/x.pdf");
  ASSERT_TRUE(holder.holding());
  // x.pdf comes right after a.pdf; it is let go a moment after the run
  // first finds it held.
  const auto result = run_under_wine(
      windows_exe("epub-first"), {.input = dos(lib) + "\r\n", .while_running = [&](pid_t) {
                                    const auto deadline = std::chrono::steady_clock::now() + 1min;
                                    while (path_exists(lib + "/a.pdf") && std::chrono::steady_clock::now() < deadline) {
                                      std::this_thread::sleep_for(1ms);
                                    }
                                    std::this_thread::sleep_for(100ms);
                                    holder.release();
                                  }});
  EXPECT_EQ(result.out, kDeleted + dos(lib + "/a.pdf") + "\r\n" + kDeleted + dos(lib + "/x.pdf") + "\r\n");
  EXPECT_EQ(result.err, removed(2, "8 B"));
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(path_exists(lib + "/x.pdf"));
  EXPECT_EQ(read_file(lib + "/x.epub"), "keep");
}

// Folders are listed ahead from a second thread on Windows too; what the
// scan finds is the same as without it, on random trees (tests/walk_check.cpp
// scans each both ways).
TEST_F(Wine, ListingAheadFindsWhatTheWalkAloneFinds) {
  std::mt19937 random(20261217);
  temp_dir dir;
  std::vector<std::string> roots;
  for (int round = 0; round < 30; ++round) {
    const std::string root = dir / ("lib" + std::to_string(round));
    make_random_tree(random, root, 40, 300);
    roots.push_back(backslashed(dos(root)));
  }
  const auto result =
      run_under_wine(kWindowsBuild + "/tests/walk_check.exe", {.stdin_path = "/dev/null", .args = roots});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(result.out.starts_with("ahead\n")) << "the second thread is used on Windows";
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + std::ssize(roots)) << result.out;
  EXPECT_EQ(result.out.find("differs"), std::string::npos) << result.out;
}

TEST_F(Wine, AUnixNameWithABackslashNeverReachesAFileInAnotherFolder) {
  // Wine lists such a name as it is; taken as a path it would name x.pdf in
  // the folder "a", a file the scan never saw as this entry.
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/a\\x.epub", "keep");
  write_file(lib + "/a\\x.pdf", "duplicate");
  write_file(lib + "/a/x.pdf", "another book");
  const auto result = tidy(dos(lib));
  EXPECT_EQ(read_file(lib + "/a/x.pdf"), "another book");
  EXPECT_EQ(read_file(lib + "/a\\x.epub"), "keep");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST_F(Wine, APipeNamedLikeABookKeepsNoGroupOnItsOwn) {
  // Wine shows a Unix pipe as a file, which the listing cannot tell apart;
  // as the keeper it would stand in for the one real copy.
  temp_dir dir;
  const std::string lib = dir / "lib";
  make_folder(lib);
  ASSERT_EQ(mkfifo((lib + "/x.epub").c_str(), 0600), 0);
  write_file(lib + "/x.pdf", "the book");
  const auto result = tidy(dos(lib));
  EXPECT_EQ(read_file(lib + "/x.pdf"), "the book");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST_F(Wine, AFolderReplacedAfterTheScanIsLeftAlone) {
  // Once the removal has begun, the folder b is moved away and a link to a
  // folder outside the tree put in its place: the removal must not follow
  // its name there.
  temp_dir dir;
  const std::string lib = dir / "lib";
  constexpr int kBooks = 300;
  for (int book = 0; book < kBooks; ++book) {
    const std::string name = lib + "/a/book" + std::to_string(1000 + book);
    write_file(name + ".epub", "keep");
    write_file(name + ".txt");
  }
  write_file(lib + "/shelf/zzz.epub", "keep");
  write_file(lib + "/b/zzz.pdf", "scanned");
  write_file(dir / "outside/zzz.pdf", "never scanned");
  const std::string first = lib + "/a/book1000.txt";
  const auto result = run_under_wine(
      windows_exe("epub-first"), {.input = dos(lib) + "\r\n", .while_running = [&](pid_t) {
                                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                                    while (path_exists(first) && std::chrono::steady_clock::now() < deadline) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                    }
                                    fs::rename(lib + "/b", lib + "/b-moved");
                                    make_symlink(dir / "outside", lib + "/b");
                                  }});
  EXPECT_EQ(read_file(dir / "outside/zzz.pdf"), "never scanned");
  EXPECT_EQ(read_file(lib + "/b-moved/zzz.pdf"), "scanned");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kFolderReplaced + dos(lib) + "/b/\r\n" + removed(kBooks, "1.2 kB") +
                            "另有 1 个文件留在原处：所在目录已不是扫描时的目录 1 个\r\n");
  EXPECT_EQ(std::ssize(reported(result.out, kDeleted)), kBooks);
  EXPECT_EQ(result.out.find("zzz"), std::string::npos) << result.out;
}

TEST_F(Wine, ALineThatCannotBeWrittenStopsTheRemoval) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  for (const char* name : {"a", "b", "c"}) {
    write_file(lib + "/" + name + ".epub", "keep");
    write_file(lib + "/" + name + ".pdf");
  }
  const auto result = run_under_wine(windows_exe("epub-first"), {.input = dos(lib) + "\r\n", .unread_output = true});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kOutputFailed + dos(lib + "/a.pdf") + "\r\n" + removed(1, "4 B") +
                            "因无法写出记录而中途停止，另有 2 个文件没有处理\r\n");
  // The first file went before its line failed; nothing after it.
  EXPECT_FALSE(path_exists(lib + "/a.pdf"));
  EXPECT_TRUE(path_exists(lib + "/b.pdf"));
  EXPECT_TRUE(path_exists(lib + "/c.pdf"));
}

TEST_F(Wine, CtrlCStopsTheRunAndEveryFileGoneHasItsLine) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  constexpr int kBooks = 1000;
  std::vector<std::string> duplicates;
  for (int book = 0; book < kBooks; ++book) {
    const std::string folder = lib + "/" + std::to_string(book % 10);
    write_file(folder + "/book" + std::to_string(book) + ".epub", "keep");
    duplicates.push_back(folder + "/book" + std::to_string(book) + ".txt");
    write_file(duplicates.back());
  }
  // Ctrl-C (Wine makes SIGINT a console Ctrl-C) once the first file of the
  // first group, in name order, has gone.
  const auto result = run_under_wine(
      windows_exe("epub-first"), {.input = dos(lib) + "\r\n", .while_running = [&](pid_t child) {
                                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                                    while (path_exists(duplicates[0]) && std::chrono::steady_clock::now() < deadline) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                    }
                                    kill(child, SIGINT);
                                  }});
  EXPECT_EQ(result.status, kCtrlCStatus);
  const std::set<std::string> lines = reported(result.out, kDeleted);
  int gone = 0;
  for (const std::string& path : duplicates) {
    const bool is_gone = !path_exists(path);
    gone += is_gone;
    EXPECT_EQ(lines.contains(dos(path)), is_gone) << path;
  }
  EXPECT_GT(gone, 0);
  EXPECT_LT(gone, kBooks) << "the run had ended before Ctrl-C";
  EXPECT_EQ(std::ssize(lines), gone);
}

TEST_F(Wine, ARelativeAnswerWithoutAWorkingFolderIsAnError) {
  // Started by a shell whose folder is gone, Wine gives the program no
  // working folder it can use ("unix", a name of no folder).
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.pdf");
  const std::string gone = dir / "gone";
  make_folder(gone);
  const std::string from_a_shell_in_a_folder_that_is_gone =
      "rmdir \"$PWD\" && exec /bin/sh -c 'exec \"$0\" \"$1\"' \"$1\" \"$0\"";
  const auto result =
      run_under_wine(windows_exe("epub-first"), {.input = "lib\r\n",
                                                 .cwd = gone,
                                                 .launcher = {"/bin/sh", "-c", from_a_shell_in_a_folder_that_is_gone},
                                                 .args = {kWine}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kRootUnreadable + "lib\r\n");
  EXPECT_TRUE(result.err.ends_with(kNoWorkingFolder)) << result.err;  // after the shell's own complaint
  EXPECT_TRUE(path_exists(dir / "lib/x.pdf"));
}

TEST_F(Wine, TheSystemDriveTheWindowsFolderAndTheProfileAreRefused) {
  // A prefix of this test's own, its files hard links of the shared one's:
  // should a folder be tidied after all, only this copy loses files.
  temp_dir dir;
  const std::string prefix = dir / "prefix";
  ASSERT_EQ(std::system(("cp -al '" + kWinePrefix + "' '" + prefix + "'").c_str()), 0);
  struct prefix_stop {
    std::string prefix;
    ~prefix_stop() {
      if (kWineserver.empty()) return;
      [[maybe_unused]] const int ignored =
          std::system(("WINEPREFIX='" + prefix + "' '" + kWineserver + "' -k").c_str());
    }
  } stop{prefix};
  // Wine links the profile's Desktop, Documents, ... to the Unix home: in
  // the copy they become empty folders, so that nothing outside it can be
  // reached from its C: drive.
  std::vector<fs::path> links;
  for (const auto& entry : fs::recursive_directory_iterator(prefix + "/drive_c")) {
    if (entry.is_symlink()) links.push_back(entry.path());
  }
  for (const fs::path& link : links) {
    fs::remove(link);
    fs::create_directory(link);
  }
  std::string user;
  for (const auto& entry : fs::directory_iterator(prefix + "/drive_c/users")) {
    if (entry.path().filename() != "Public") user = entry.path().filename().string();
  }
  ASSERT_FALSE(user.empty());
  const std::string drive_c = prefix + "/drive_c";
  const std::string profile = drive_c + "/users/" + user;
  // Books among the system's files: each set would lose one.
  for (const std::string& folder : {drive_c, drive_c + "/windows", profile}) {
    write_file(folder + "/bookcull-guard.epub");
    write_file(folder + "/bookcull-guard.pdf");
  }
  const auto before = paths_below(drive_c);
  const struct {
    std::string answer;
    std::string root;  // as the line shows it
  } cases[] = {
      {"C:\\", "C:/"},  // a root is named with its own separator alone
      {"c:/.", "c:/"},
      {"C:\\windows", "C:/windows"},
      {"C:\\WINDOWS\\system32\\..", "C:/WINDOWS"},
      {"C:\\users\\" + user, "C:/users/" + user},
      // The same folders spelled through the Z: drive.
      {dos(drive_c), dos(drive_c)},
      {dos(drive_c + "/windows"), dos(drive_c) + "/windows"},
      {dos(profile) + "/", dos(profile)},
  };
  for (const auto& c : cases) {
    const auto result =
        run_under_wine(windows_exe("epub-first"), {.input = c.answer + "\r\n"}, kOpenedElsewhere, prefix);
    EXPECT_EQ(result.status, 1) << c.answer;
    EXPECT_EQ(result.out, kRootUnreadable + c.root + "\r\n") << c.answer;
    EXPECT_EQ(result.err, kGuarded) << c.answer;
  }
  EXPECT_EQ(paths_below(drive_c), before);

  // A folder inside the profile is a library like any other.
  write_file(profile + "/书库/x.epub", "keep");
  write_file(profile + "/书库/x.pdf");
  const auto result = run_under_wine(windows_exe("epub-first"), {.input = "C:\\users\\" + user + "\\书库\r\n"},
                                     kOpenedElsewhere, prefix);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kDeleted + "C:/users/" + user + "/书库/x.pdf\r\n");
  EXPECT_EQ(read_file(profile + "/书库/x.epub"), "keep");
  EXPECT_TRUE(path_exists(profile + "/bookcull-guard.pdf"));
}

// The version resource of each build, read through Windows' own calls (the
// helper tests/windows_inspect.cpp) as Explorer's properties show it.
std::map<std::string, std::string> windows_properties(const std::string& what, const std::string& windows_path,
                                                      const std::string& prefix = kWinePrefix) {
  const auto result =
      run_under_wine(kWindowsBuild + "/tests/windows_inspect.exe",
                     {.stdin_path = "/dev/null", .args = {what, windows_path}}, kOpenedElsewhere, prefix);
  std::map<std::string, std::string> properties;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      properties[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return properties;
}

TEST_F(Wine, EachBuildSaysWhoItIsInItsVersionResource) {
  const std::string version = BOOKCULL_VERSION;
  for (const auto& [build, order] :
       {std::pair{"epub-first", "EPUB 优先，其后 MOBI、"}, std::pair{"mobi-first", "MOBI 优先，其后 EPUB、"}}) {
    const auto properties = windows_properties("version", backslashed(dos(windows_exe(build))));
    EXPECT_EQ(properties.count("FixedFileVersion"), 1u) << build << ": no version resource";
    EXPECT_EQ(properties.at("FixedFileVersion"), version + ".0") << build;
    EXPECT_EQ(properties.at("FixedProductVersion"), version + ".0") << build;
    EXPECT_EQ(properties.at("ProductName"), "bookcull") << build;
    EXPECT_EQ(properties.at("ProductVersion"), version) << build;
    EXPECT_EQ(properties.at("FileVersion"), version) << build;
    EXPECT_NE(properties.at("FileDescription").find(order), std::string::npos) << properties.at("FileDescription");
    EXPECT_EQ(properties.at("OriginalFilename"), "bookcull.exe") << build;
    // The same version as the program itself says.
    const auto said = run_under_wine(windows_exe(build), {.stdin_path = "/dev/null", .args = {"--version"}});
    EXPECT_TRUE(said.out.starts_with("bookcull " + properties.at("ProductVersion") + " (")) << said.out;
  }
}

// A Wine prefix of a test's own, made from the shared one (its files hard
// links, its registry copied, since Wine writes the registry anew each time
// it saves it), whose Wine processes end with it.
class private_prefix {
 public:
  private_prefix() {
    EXPECT_EQ(std::system(("cp -al '" + kWinePrefix + "' '" + path() + "'").c_str()), 0);
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
      const std::string copy = path() + "/" + hive;
      if (!path_exists(copy)) continue;
      const std::string text = read_file(copy);
      fs::remove(copy);
      write_file(copy, text);
    }
    for (const auto& entry : fs::directory_iterator(path() + "/drive_c/users")) {
      if (entry.path().filename() != "Public") user_ = entry.path().filename().string();
    }
  }
  ~private_prefix() { stop(); }
  private_prefix(const private_prefix&) = delete;
  private_prefix& operator=(const private_prefix&) = delete;

  std::string path() const { return dir_ / "prefix"; }
  std::string user() const { return user_; }
  // The Unix path of a Windows path on its C: drive.
  std::string unix_path(const std::string& windows_path) const {
    std::string rest = windows_path.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return path() + "/drive_c/" + rest;
  }
  // Waits until every Wine process of the prefix has ended and its server
  // has saved the registry.
  void settle() const { run_server("-w"); }
  void stop() const { run_server("-k"); }

 private:
  void run_server(const std::string& option) const {
    if (kWineserver.empty()) return;
    [[maybe_unused]] const int ignored =
        std::system(("WINEPREFIX='" + path() + "' '" + kWineserver + "' " + option + " 2>/dev/null").c_str());
  }

  temp_dir dir_;
  std::string user_;
};

// The text of a string in a Wine registry file, where a character past
// ASCII is written as "\x" and up to four hex digits (its UTF-16 unit) and
// '"' and '\' take a backslash.
std::string registry_text(const std::string& written) {
  std::u16string units;
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] != '\\' || at + 1 == written.size()) {
      units += static_cast<char16_t>(static_cast<unsigned char>(written[at]));
    } else if (written[at + 1] == 'x') {
      std::size_t end = at + 2;
      while (end < written.size() && end < at + 6 && std::isxdigit(static_cast<unsigned char>(written[end]))) ++end;
      units += static_cast<char16_t>(std::stoul(written.substr(at + 2, end - at - 2), nullptr, 16));
      at = end - 1;
    } else {
      units += static_cast<char16_t>(written[++at]);
    }
  }
  std::string text;
  for (const char16_t unit : units) {
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      text += static_cast<char>(0xC0 | unit >> 6);
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | unit >> 12);
      text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

// The keys of the user's registry, as its file names them, and the string
// values of one of them ("" for its default value).
std::set<std::string> user_registry_keys(const std::string& prefix) {
  std::set<std::string> keys;
  std::istringstream lines(read_file(prefix + "/user.reg"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) keys.insert(line.substr(1, line.find(']') - 1));
  }
  return keys;
}

std::map<std::string, std::string> user_registry_values(const std::string& prefix, std::string key) {
  std::string escaped;
  for (const char c : key) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  std::map<std::string, std::string> values;
  std::istringstream lines(read_file(prefix + "/user.reg"));
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) {
      inside = line.substr(1, line.find(']') - 1) == escaped;
    } else if (inside && line.ends_with("\"")) {
      const std::size_t equals = line.starts_with("@=") ? 1 : line.find("\"=\"") + 1;
      if (equals == 0) continue;
      const std::string name = line.starts_with("@=") ? "" : registry_text(line.substr(1, equals - 2));
      values[name] = registry_text(line.substr(equals + 2, line.size() - equals - 3));
    }
  }
  return values;
}

// A command line as Windows programs split it, for the plain cases a
// registry command holds: words apart by blanks, quotes around a word with
// blanks.
std::vector<std::string> command_words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted_word = false, in_word = false;
  for (const char c : command) {
    if (c == '"') {
      quoted_word = !quoted_word;
      in_word = true;
    } else if (c == ' ' && !quoted_word) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// What `after` has that `before` had not ("+") and the other way ("-").
std::string differences(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::string out;
  for (const std::string& gone : before) {
    if (!after.contains(gone)) out += "- " + gone + "\n";
  }
  for (const std::string& added : after) {
    if (!before.contains(added)) out += "+ " + added + "\n";
  }
  return out;
}

// Every file below `root` but those in the temporary folders.
std::set<std::string> files_below(const std::string& root) {
  std::set<std::string> files;
  for (const std::string& path : paths_below(root)) {
    if (path.find("/Temp/") == std::string::npos && path.find("/temp/") == std::string::npos) files.insert(path);
  }
  return files;
}

const std::string kInstaller = BOOKCULL_WINDOWS_INSTALLER;
const std::string kFolderMenuLabel = "用 bookcull 整理（先预览）";
const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\bookcull";
const std::string kFolderMenuKeys[] = {"Software\\Classes\\Directory\\shell\\bookcull",
                                       "Software\\Classes\\Directory\\Background\\shell\\bookcull"};

// Installed silently, then replaced by a newer installer elsewhere, then
// uninstalled: each step leaves exactly what it should, and what it
// installed runs the right build with the right arguments.
TEST_F(Wine, TheInstallerInstallsForTheUserAndItsUninstallerLeavesNothingBehind) {
  ASSERT_TRUE(path_exists(kInstaller)) << kInstaller
                                       << " is not built (cmake --build build/windows --target installer)";
  private_prefix prefix;
  const auto run_in_prefix = [&](const std::string& exe, program_options options) {
    return run_under_wine(exe, std::move(options), kOpenedElsewhere, prefix.path());
  };
  const auto registry_value = [&](const std::string& key, const std::string& name) {
    return user_registry_values(prefix.path(), key)[name];
  };
  // Once the prefix has started and saved its registry as it keeps it.
  run_in_prefix(kWindowsBuild + "/tests/windows_inspect.exe", {.stdin_path = "/dev/null", .args = {"usage"}});
  prefix.settle();
  const auto files_before = files_below(prefix.path() + "/drive_c");
  const auto keys_before = user_registry_keys(prefix.path());

  auto result = run_in_prefix(kInstaller, {.stdin_path = "/dev/null", .args = {"/S"}});
  ASSERT_EQ(result.status, 0) << result.err;
  prefix.settle();
  const std::string place = "C:\\users\\" + prefix.user() + "\\AppData\\Local\\Programs\\bookcull";
  const std::set<std::string> installed_names = {"LICENSE.txt",
                                                 "README.txt",
                                                 "xxHash-LICENSE.txt",
                                                 "utf8proc-LICENSE.txt",
                                                 "Unicode-data-LICENSE.txt",
                                                 "zlib-LICENSE.txt",
                                                 "expat-LICENSE.txt",
                                                 "uninstall.exe",
                                                 "epub-first",
                                                 "mobi-first",
                                                 "epub-first/bookcull.exe",
                                                 "epub-first/预览后确认.cmd",
                                                 "mobi-first/bookcull.exe",
                                                 "mobi-first/预览后确认.cmd"};
  const auto installed_in = [&](const std::string& windows_folder) {
    std::set<std::string> names;
    const std::string folder = prefix.unix_path(windows_folder);
    if (!path_exists(folder)) return names;
    for (const std::string& path : paths_below(folder)) names.insert(path.substr(folder.size() + 1));
    return names;
  };
  EXPECT_EQ(installed_in(place), installed_names);
  const std::string start_menu =
      "C:\\users\\" + prefix.user() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\书库去重";
  const struct {
    std::string shortcut;
    std::string build;
    std::string arguments;
  } shortcuts[] = {
      {"书库去重（EPUB 优先）.lnk", "epub-first", ""},
      {"书库去重（MOBI 优先）.lnk", "mobi-first", ""},
      {"预览后确认（EPUB 优先）.lnk", "epub-first", "-i"},
      {"预览后确认（MOBI 优先）.lnk", "mobi-first", "-i"},
  };
  std::set<std::string> expected_shortcuts;
  for (const auto& s : shortcuts) expected_shortcuts.insert(s.shortcut);
  EXPECT_EQ(installed_in(start_menu), expected_shortcuts);

  // Each shortcut starts its build with its arguments: the plain one keeps
  // the build's own first format, the other asks on a terminal first.
  for (const auto& s : shortcuts) {
    const auto link = windows_properties("shortcut", start_menu + "\\" + s.shortcut, prefix.path());
    ASSERT_EQ(link.count("Target"), 1u) << s.shortcut;
    EXPECT_EQ(link.at("Target"), place + "\\" + s.build + "\\bookcull.exe") << s.shortcut;
    EXPECT_EQ(link.at("Arguments"), s.arguments) << s.shortcut;
    temp_dir lib;
    write_file(lib / "x.epub");
    write_file(lib / "x.mobi");
    program_options options = {.input = dos(lib.path()) + "\r\n"};
    if (!s.arguments.empty()) options.args = {s.arguments};
    result = run_in_prefix(link.at("Target"), options);
    if (s.arguments == "-i") {
      EXPECT_EQ(result.status, 2) << s.shortcut;
      EXPECT_NE(result.err.find("“-i” 要在终端上询问"), std::string::npos) << result.err;
      EXPECT_EQ(paths_below(lib.path()).size(), 2u) << s.shortcut;
    } else {
      EXPECT_EQ(result.status, 0) << s.shortcut << result.err;
      const std::string kept = s.build == "epub-first" ? "x.epub" : "x.mobi";
      EXPECT_EQ(paths_below(lib.path()), std::set<std::string>{lib / kept}) << s.shortcut;
    }
    // Each build says who it is, in the version the installer names.
    const auto properties = windows_properties("version", link.at("Target"), prefix.path());
    EXPECT_EQ(properties.count("ProductVersion") ? properties.at("ProductVersion") : "", BOOKCULL_VERSION);
  }

  // Apps & features: the Chinese name (from the registry file, since
  // `reg query` prints in the console's code page), the version the
  // programs say, and how to uninstall.
  EXPECT_EQ(registry_value(kUninstallKey, "DisplayName"), "书库去重 bookcull");
  EXPECT_EQ(registry_value(kUninstallKey, "DisplayVersion"), BOOKCULL_VERSION);
  EXPECT_EQ(registry_value(kUninstallKey, "InstallLocation"), place);
  EXPECT_EQ(registry_value(kUninstallKey, "UninstallString"), quoted(place + "\\uninstall.exe"));
  EXPECT_EQ(registry_value(kUninstallKey, "QuietUninstallString"), quoted(place + "\\uninstall.exe") + " /S");
  const auto setup = windows_properties("version", backslashed(dos(kInstaller)), prefix.path());
  EXPECT_EQ(setup.count("ProductVersion") ? setup.at("ProductVersion") : "", BOOKCULL_VERSION);

  // The right-click entry of a folder and of a folder's background: its
  // label, and a command that Windows fills in with the folder, which `reg`
  // shows as Windows reads it.
  for (const std::string& key : kFolderMenuKeys) {
    EXPECT_EQ(registry_value(key, ""), kFolderMenuLabel) << key;
    result = run_in_prefix("reg", {.stdin_path = "/dev/null", .args = {"query", "HKCU\\" + key + "\\command", "/ve"}});
    std::string command;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (const std::size_t at = line.find("REG_SZ"); at != std::string::npos) {
        command = line.substr(line.find_first_not_of(' ', at + 6));
        if (command.ends_with("\r")) command.pop_back();
      }
    }
    EXPECT_EQ(command, quoted(place + "\\epub-first\\bookcull.exe") + " -i -- \"%V\\.\"") << result.out;
  }
  // Clicked on a folder: the preview, one question, only a yes deletes,
  // and the console stays until Enter. And on a drive's root, named as
  // Windows names it ("Z:\"), the same folder and no other.
  for (const bool root : {false, true}) {
    temp_dir lib;
    write_file(lib / "x.epub");
    write_file(lib / "x.pdf");
    const std::string clicked = root ? "Y:\\" : backslashed(dos(lib.path()));
    if (root) fs::create_directory_symlink(lib.path(), prefix.path() + "/dosdevices/y:");
    auto words = command_words(registry_value(kFolderMenuKeys[0] + "\\command", ""));
    ASSERT_EQ(words.size(), 4u);
    words[3].replace(words[3].find("%V"), 2, clicked);
    words.insert(words.begin(), kWine);
    terminal_run console(words, wine_settings(kOpenedElsewhere, prefix.path()));
    ASSERT_TRUE(console.shows("确认删除以上 1 个文件")) << console.screen();
    const std::string shown = root ? "Y://x.pdf" : dos(lib / "x.pdf");
    EXPECT_NE(console.screen().find("将删除:" + shown), std::string::npos) << console.screen();
    EXPECT_TRUE(path_exists(lib / "x.pdf"));
    console.type("y\r");
    ASSERT_TRUE(console.shows("按回车键关闭窗口")) << console.screen();
    EXPECT_FALSE(path_exists(lib / "x.pdf"));
    EXPECT_TRUE(path_exists(lib / "x.epub"));
    EXPECT_EQ(console.ended(2s), std::nullopt) << "it did not wait for Enter";
    console.type("\r");
    EXPECT_EQ(console.ended(30s), 0) << console.screen();
    if (root) fs::remove(prefix.path() + "/dosdevices/y:");
  }

  // A newer installer, put elsewhere, takes the place of the installed one:
  // the old folder goes, every entry names the new one.
  const std::string newer = "99.0.0";
  temp_dir made;
  const std::string newer_installer = made / "setup.exe";
  result =
      run_program(BOOKCULL_MAKENSIS,
                  {.stdin_path = "/dev/null",
                   .args = {"-INPUTCHARSET", "UTF8", "-V2", "-DVERSION=" + newer, "-DOUTFILE=" + newer_installer,
                            "-DSETTINGS=" BOOKCULL_WINDOWS_INSTALLER_SETTINGS, BOOKCULL_WINDOWS_INSTALLER_SCRIPT}});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string elsewhere = "C:\\Tools\\bookcull";
  result = run_in_prefix(newer_installer, {.stdin_path = "/dev/null", .args = {"/S", "/D=" + elsewhere}});
  ASSERT_EQ(result.status, 0) << result.err;
  prefix.settle();
  EXPECT_FALSE(path_exists(prefix.unix_path(place))) << "the older installation is still there";
  EXPECT_EQ(installed_in(elsewhere), installed_names);
  EXPECT_EQ(installed_in(start_menu), expected_shortcuts);
  EXPECT_EQ(windows_properties("shortcut", start_menu + "\\" + shortcuts[0].shortcut, prefix.path())["Target"],
            elsewhere + "\\epub-first\\bookcull.exe");
  EXPECT_EQ(registry_value(kUninstallKey, "DisplayVersion"), newer);
  EXPECT_EQ(registry_value(kUninstallKey, "InstallLocation"), elsewhere);
  for (const std::string& key : kFolderMenuKeys) {
    EXPECT_EQ(registry_value(key + "\\command", ""),
              quoted(elsewhere + "\\epub-first\\bookcull.exe") + " -i -- \"%V\\.\"");
  }

  // Uninstalled as Apps & features does it quietly: nothing of it stays.
  // Only the uninstaller's own copy in the temporary folder, from where it
  // ran, is left for Windows to delete at the next start, as it was asked.
  auto uninstall = command_words(registry_value(kUninstallKey, "QuietUninstallString"));
  ASSERT_EQ(uninstall.size(), 2u);
  result = run_in_prefix(uninstall[0], {.stdin_path = "/dev/null", .args = {uninstall[1]}});
  EXPECT_EQ(result.status, 0) << result.err;
  prefix.settle();
  EXPECT_EQ(differences(files_before, files_below(prefix.path() + "/drive_c")), "");
  EXPECT_EQ(differences(keys_before, user_registry_keys(prefix.path())), "");
  const std::string pending = read_file(prefix.path() + "/system.reg");
  for (const std::string& path : paths_below(prefix.path() + "/drive_c/users/" + prefix.user() + "/Temp")) {
    if (fs::is_regular_file(path)) {
      const std::string name = fs::path(path).filename().string();
      EXPECT_NE(pending.find("PendingFileRenameOperations"), std::string::npos);
      EXPECT_NE(pending.find("\\\\" + name + "\\0"), std::string::npos) << path << " stays for good";
    }
  }
}

// Titles fold the same in the Windows build (utf8proc compiled from Debian's
// source, the same Traditional to Simplified table) as in this one.
TEST_F(Wine, TitlesFoldAsInTheLinuxBuild) {
  const std::vector<std::string> stems = {
      "三體",
      "ＤＵＮＥ",
      "Les Mise\xCC\x81rables",
      "《三体》（校对版全本）作者：刘慈欣",
      "三体 第二部",
      "算法导论（第三版）",
      "Die Straße",
      "Good Omens - Terry Pratchett & Neil Gaiman",
  };
  temp_dir dir;
  std::string names;
  std::string expected;
  for (const std::string& stem : stems) {
    names += stem + "\n";
    const books::title_facts facts = books::fold_file_name(stem);
    std::string authors;
    for (const std::string& key : facts.author_keys) authors += (authors.empty() ? "" : ",") + key;
    expected += facts.title_key + "\t" + facts.volume + "\t" + facts.edition + "\t" + authors + "\n";
  }
  write_file(dir / "names", names);
  const auto result = run_under_wine(kWindowsBuild + "/tests/fold_check.exe", {.stdin_path = dir / "names"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, expected);
  EXPECT_TRUE(result.out.starts_with("三体\t\t\t\ndune\t\t\t\nlesmis\xC3\xA9rables\t\t\t\n三体\t\t\t刘慈欣\n"))
      << result.out;
}
// -s in the Windows build: the book under a Traditional and a Simplified
// name, each read from its own bytes, is listed as one and nothing goes.
TEST_F(Wine, SimilarFindsTheTraditionalAndSimplifiedPairInAPreview) {
  temp_dir dir;
  const std::string lib = dir / "书库";
  write_file(lib + "/三体.epub",
             test::make_epub(test::package_document("<dc:title>三体</dc:title><dc:creator>刘慈欣</dc:creator>")));
  write_file(lib + "/三體.mobi", test::make_mobi("三體", {{100, "劉慈欣"}}));
  write_file(lib + "/活着.epub", "no book inside");
  const auto before = snapshot(lib);
  const auto result = run_under_wine(windows_exe("epub-first"), {.args = {"-s", "-n", "--no-open", dos(lib)}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\r\n");
  EXPECT_NE(result.err.find("可能是同一本书 第 1 组（书名相同，作者相同）："), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("  [1] " + dos(lib) + "/三体.epub（按格式表会保留）"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("  [2] " + dos(lib) + "/三體.mobi"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("书名：三體（来自 MOBI）；作者：刘慈欣（来自 MOBI）"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("折叠：體→体"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("第 2 组"), std::string::npos) << result.err;
  EXPECT_EQ(snapshot(lib), before);
}
}  // namespace
}  // namespace bookcull
