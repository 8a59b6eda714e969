// The real executables where a tree changes, is odd, or a run is cut short:
// what is deleted is always what was meant, and always on record.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

program_result tidy(const std::string& root, program_options options = {}) {
  options.input = root + "\n";
  return run_program(epub_first_exe, options);
}

std::set<std::string> deleted_paths(const std::string& out) {
  std::set<std::string> paths;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("删除:")) paths.insert(line.substr(std::string("删除:").size()));
  }
  return paths;
}

TEST(Safety, ALinkWithoutAnExtensionKeepsItsTarget) {
  temp_dir dir;
  write_file(dir / "lib/a/x.epub");
  write_file(dir / "lib/a/x.pdf", "the pdf");
  make_symlink("a/x.pdf", dir / "lib/current");
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(dir / "lib/current"), "the pdf");
}

// From a working folder that has been removed, a relative answer names no
// folder at all.
TEST(Safety, ARelativeAnswerWithoutAWorkingFolderIsRefused) {
  temp_dir dir;
  for (const std::string answer : {"books", "sub/../books"}) {
    make_folder(dir / "gone");
    const auto result = run_program(
        epub_first_exe,
        {.input = answer + "\n", .cwd = dir / "gone", .launcher = {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\""}});
    EXPECT_EQ(result.status, 1) << answer;
    EXPECT_EQ(result.out, "无法访问所选目录:" + answer + "\n");
    EXPECT_NE(result.err, "") << answer;
  }
}

TEST(Safety, TheHomeFolderItselfIsRefusedButNotWhatIsInIt) {
  temp_dir dir;
  write_file(dir / "home/.config/a/config.json");
  write_file(dir / "home/.config/b/config.json");
  write_file(dir / "home/books/x.epub");
  write_file(dir / "home/books/x.pdf");
  make_symlink("home", dir / "link-to-home");
  for (const std::string& root : {dir / "home", dir / "home/books/..", dir / "link-to-home"}) {
    const auto result = tidy(root, {.env = {"HOME=" + dir / "home"}});
    EXPECT_EQ(result.status, 1) << root;
    EXPECT_EQ(result.out, "无法访问所选目录:" + root + "\n");
    EXPECT_NE(result.err, "") << root;
  }
  EXPECT_TRUE(path_exists(dir / "home/.config/b/config.json"));
  EXPECT_TRUE(path_exists(dir / "home/books/x.pdf"));
  const auto books = tidy(dir / "home/books", {.env = {"HOME=" + dir / "home"}});
  EXPECT_EQ(books.status, 0);
  EXPECT_EQ(books.out, "删除:" + dir / "home/books/x.pdf\n");
}

// Killed in the middle of many removals, the program has written the line of
// every file it deleted.
TEST(Safety, EveryDeletionIsOnRecordWhenTheRunIsCutShort) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    temp_dir dir;
    constexpr int kBooks = 4000;
    for (int i = 0; i < kBooks; ++i) {
      const std::string name = "a book with a long name, volume " + std::to_string(i);
      write_file(dir / ("lib/" + name + ".epub"));
      write_file(dir / ("lib/" + name + ".txt"));
    }
    const auto result = tidy(dir / "lib", {.while_running = [&](pid_t child) {
                               // Once the first duplicate is gone.
                               const std::string first = dir / "lib/a book with a long name, volume 0.txt";
                               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                               while (path_exists(first) && std::chrono::steady_clock::now() < deadline) {
                                 std::this_thread::sleep_for(std::chrono::microseconds(200));
                               }
                               kill(child, signal_number);
                             }});
    std::set<std::string> gone;
    for (int i = 0; i < kBooks; ++i) {
      const std::string path = dir / ("lib/a book with a long name, volume " + std::to_string(i) + ".txt");
      if (!path_exists(path)) gone.insert(path);
      EXPECT_TRUE(path_exists(dir / ("lib/a book with a long name, volume " + std::to_string(i) + ".epub")));
    }
    EXPECT_FALSE(gone.empty()) << signal_number;
    EXPECT_EQ(deleted_paths(result.out), gone) << signal_number;
    if (gone.size() < kBooks) {
      EXPECT_EQ(result.status, -1) << "ended by the signal " << signal_number;
      // Its summary says how far it got, and why it stopped.
      EXPECT_NE(result.err.find("已删除 " + std::to_string(gone.size()) + " 个文件"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("因中断而中途停止，另有 " + std::to_string(kBooks - gone.size()) + " 个文件没有处理"),
                std::string::npos)
          << result.err;
    }
  }
}

// When the reader of its lines goes away, the program stops before the
// next removal and says so, instead of deleting on without a record.
TEST(Safety, AClosedPipeStopsTheRemoval) {
  temp_dir dir;
  constexpr int kBooks = 5000;
  for (int i = 0; i < kBooks; ++i) {
    const std::string name = "a book with a rather long name to fill the pipe, volume " + std::to_string(i);
    write_file(dir / ("lib/" + name + ".epub"));
    write_file(dir / ("lib/" + name + ".txt"));
  }
  const auto result = run_program(
      "/bin/bash", {.args = {"-c", "echo \"$1\" | \"$2\" | head -n 1 >/dev/null; echo \"status ${PIPESTATUS[1]}\"", "_",
                             dir / "lib", epub_first_exe}});
  int left = 0;
  for (int i = 0; i < kBooks; ++i) {
    left += path_exists(dir /
                        ("lib/a book with a rather long name to fill the pipe, volume " + std::to_string(i) + ".txt"));
  }
  EXPECT_EQ(result.out, "status 1\n");
  EXPECT_NE(result.err, "");
  EXPECT_GT(left, 0) << "stopped before the end";
}

// Makes `depth` nested folders of long names below `base`, each step
// relative to the last, since the whole path is longer than the system
// takes at once. Returns the relative path.
std::string make_deep_folders(const std::string& base, int depth, char letter) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  std::string relative;
  const std::string name(200, letter);
  for (int i = 0; i < depth; ++i) {
    EXPECT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    relative += name + "/";
  }
  close(fd);
  return relative;
}

// Creates the file `name` in the folder `base/relative`, reached step by
// step; as a link to `target` when that is given.
void make_deep_entry(const std::string& base, const std::string& relative, const std::string& name,
                     const std::string& target = {}) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (std::size_t start = 0, end; (end = relative.find('/', start)) != std::string::npos; start = end + 1) {
    const int next = openat(fd, relative.substr(start, end - start).c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  if (target.empty()) {
    const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0) << name;
    close(file);
  } else {
    EXPECT_EQ(symlinkat(target.c_str(), fd, name.c_str()), 0) << name;
  }
  close(fd);
}

// Paths longer than the system takes at once: the files are reached through
// their folders, and a keeper there still protects what it leads to.
TEST(Safety, PathsLongerThanTheSystemTakesAtOnce) {
  temp_dir dir;
  make_folder(dir / "lib");
  write_file(dir / "lib/y.epub");
  write_file(dir / "lib/y.pdf", "the only copy of k");
  // A folder just short of the limit, holding a link whose path is past it.
  const std::string near = make_deep_folders(dir / "lib", 19, 'n');
  ASSERT_LT((dir / ("lib/" + near)).size(), 4096u);
  std::string up;
  for (int i = 0; i < 19; ++i) up += "../";
  make_deep_entry(dir / "lib", near, std::string(240, 'k') + ".epub", up + "y.pdf");
  make_deep_entry(dir / "lib", near, std::string(240, 'k') + ".txt");
  // Folders past the limit, with a duplicate in them.
  const std::string far = make_deep_folders(dir / "lib", 25, 'f');
  make_deep_entry(dir / "lib", far, "z.epub");
  make_deep_entry(dir / "lib", far, "z.txt");
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + dir / ("lib/" + near + std::string(240, 'k') + ".txt") +
                            "\n删除:" + dir / ("lib/" + far + "z.txt") + "\n");
  EXPECT_EQ(read_file(dir / "lib/y.pdf"), "the only copy of k");
  // The temporary folder's own clean-up takes whole paths.
  EXPECT_EQ(std::system(("rm -rf '" + dir.path() + "/lib'").c_str()), 0);
}

// A tree ten thousand folders deep is walked like any other: the walk keeps
// its own stack, and every folder is opened through its parent.
TEST(Safety, ATreeTenThousandFoldersDeep) {
  temp_dir dir;
  make_folder(dir / "lib");
  int fd = open((dir / "lib").c_str(), O_RDONLY | O_DIRECTORY);
  std::string relative;
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    relative += "d/";
  }
  close(fd);
  make_deep_entry(dir / "lib", relative, "x.epub");
  make_deep_entry(dir / "lib", relative, "x.txt");
  const auto result = tidy(dir / "lib");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + dir / ("lib/" + relative + "x.txt") + "\n");
  EXPECT_EQ(result.err, "已删除 1 个文件，共 0 B\n");
  EXPECT_EQ(std::system(("rm -rf '" + dir.path() + "/lib'").c_str()), 0);
}

// A file mounted over another shows that other file: the keeper's name then
// leads to the duplicate's file, which must stay. The listing's inode number
// is the covered file's, so only a look at the file itself tells.
TEST(Safety, AFileMountedOverTheKeeperIsNotDeleted) {
  if (getuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "needs root and unshare";
  temp_dir dir;
  write_file(dir / "lib/a/book.epub", "");
  write_file(dir / "lib/b/book.pdf", "the content");
  // The mount lives only as long as the program, in a namespace of its own.
  const auto result = tidy(dir / "lib", {.launcher = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh",
                                                      "-c", "mount --bind \"$1\" \"$2\" && exec \"$0\""},
                                         .args = {dir / "lib/b/book.pdf", dir / "lib/a/book.epub"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(dir / "lib/b/book.pdf"), "the content");
}

// A link to the root of the file system, or to a file system the system
// makes up, inside the library: the walk does not go there. The link is
// named on standard error, the rest is tidied, and the status is 1.
TEST(Safety, ALinkToTheRootOrToProcIsNotWalked) {
  temp_dir dir;
  write_file(dir / "lib/a/x.epub");
  write_file(dir / "lib/b/x.pdf");
  make_symlink("/", dir / "lib/sys");
  make_symlink("/proc/self", dir / "lib/proc");
  // Cut short after a while, so a walk of the whole system fails here
  // rather than running on.
  const auto start = std::chrono::steady_clock::now();
  const auto result =
      run_program(epub_first_exe, {.launcher = {"/usr/bin/timeout", "60"}, .args = {"-n", dir / "lib"}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "保留:" + dir / "lib/a/x.epub\n将删除:" + dir / "lib/b/x.pdf\n");
  EXPECT_NE(result.err.find(":" + dir / "lib/sys\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(":" + dir / "lib/proc\n"), std::string::npos) << result.err;
}

// A folder that holds the home folder is refused like the home folder.
TEST(Safety, AFolderThatHoldsTheHomeFolderIsRefused) {
  temp_dir dir;
  write_file(dir / "home/me/a/x.epub");
  write_file(dir / "home/me/b/x.epub");
  const auto before = snapshot(dir.path());
  const auto result = tidy(dir / "home", {.env = {"HOME=" + dir / "home/me"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "无法访问所选目录:" + dir / "home\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A chosen folder that cannot be used says why, on standard error.
TEST(Safety, AnUnusableFolderSaysWhy) {
  temp_dir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  write_file(dir / "file.epub");
  make_folder(dir / "locked");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0700), 0);
  const struct {
    std::string folder;
    std::string why;
    std::vector<std::string> launcher;
  } cases[] = {
      {dir / "nope", "不存在", {}},
      {dir / "file.epub", "不是目录", {}},
      {dir / "nope/deeper", "不存在", {}},
      {dir / "locked", "没有权限", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}},
  };
  for (const auto& c : cases) {
    const auto result = run_program(epub_first_exe, {.launcher = c.launcher, .args = {c.folder}});
    EXPECT_EQ(result.status, 1) << c.folder;
    EXPECT_EQ(result.out, "无法访问所选目录:" + c.folder + "\n") << c.folder;
    EXPECT_EQ(result.err, "原因：" + c.why + "\n") << c.folder;
  }
  // The root of the file system is named once.
  const auto root = run_program(epub_first_exe, {.args = {"/"}});
  EXPECT_EQ(root.status, 1);
  EXPECT_EQ(root.out, "无法访问所选目录:/\n");
}

// When a file cannot be removed, standard error says what the system said.
TEST(Safety, AFileThatCannotBeRemovedSaysTheSystemsReason) {
  temp_dir dir;
  write_file(dir / "lib/x.epub");
  write_file(dir / "lib/x.pdf");
  if (std::system(("chattr +i '" + dir / "lib/x.pdf" + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable files here";
  }
  const auto result = tidy(dir / "lib");
  std::system(("chattr -i '" + dir / "lib/x.pdf" + "'").c_str());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "删除不了,将调用cmd命令删除！" + dir / "lib/x.pdf\n");
  EXPECT_TRUE(result.err.starts_with("删除不了（Operation not permitted）:" +
                                     dir / "lib/x.pdf\n仍然删除不了（Operation not permitted）:" + dir / "lib/x.pdf\n"))
      << result.err;
  EXPECT_TRUE(path_exists(dir / "lib/x.pdf"));
}

// Standard output that cannot be written (a full disk): whatever the
// action, the file the first line was for is named on standard error, and
// the run stops there with status 1. The preview says it was cut short and
// never that it deletes.
TEST(Safety, AFullDiskNamesTheFileItsLineWasFor) {
  for (const std::string action : {"", "--trash", "-n"}) {
    temp_dir dir;
    write_file(dir / "lib/x.epub");
    write_file(dir / "lib/x.pdf");
    write_file(dir / "lib/y.epub");
    write_file(dir / "lib/y.pdf");
    const auto before = snapshot(dir / "lib");
    const auto result = run_program(
        "/bin/sh", {.env = {"HOME=" + dir / "home", "XDG_DATA_HOME=" + dir / "home/data"},
                    .args = {"-c", "exec \"$0\" $1 \"$2\" >/dev/full", epub_first_exe, action, dir / "lib"}});
    EXPECT_EQ(result.status, 1) << action;
    const std::string named = action == "-n" ? dir / "lib/x.epub" : dir / "lib/x.pdf";
    EXPECT_NE(result.err.find(":" + named + "\n"), std::string::npos) << action << ": " << result.err;
    EXPECT_TRUE(path_exists(dir / "lib/y.pdf")) << action << ": stopped after the first file";
    if (action == "-n") {
      EXPECT_EQ(result.err.find("删除到此为止"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("（不完整）"), std::string::npos) << result.err;
      EXPECT_EQ(snapshot(dir / "lib"), before);
    } else {
      EXPECT_FALSE(path_exists(dir / "lib/x.pdf")) << action;
      EXPECT_NE(result.err.find("中途停止，另有 1 个文件没有处理"), std::string::npos) << result.err;
    }
  }
}

// Where a folder really lies decides what may become of its files, on real
// trees and through every action: a kept library stays however it is
// reached, a folder a link leads to outside the chosen ones is only read,
// and the desktop's trash is never walked.
TEST(Safety, WhereAFolderReallyLiesDecidesWhetherItsFilesMayGo) {
  const struct {
    const char* what;
    std::function<void(const temp_dir&)> tree;
    std::vector<std::string> args;  // {dir} stands for the test's folder
    std::vector<std::string> stay;
    std::vector<std::string> go;
    std::string said;  // on standard error
  } cases[] = {
      {"a kept library's left-out part reached through a link",
       [](const temp_dir& dir) {
         write_file(dir / "K/book.epub");
         write_file(dir / "K/drafts/book.mobi");
         make_symlink("../K/drafts", dir / "F/link");
       },
       {"-k", "{dir}/K", "-x", "drafts", "{dir}/F"},
       {"K/book.epub", "K/drafts/book.mobi"},
       {}},
      {"a link in a kept library's left-out part keeps its target",
       [](const temp_dir& dir) {
         write_file(dir / "F/x.epub");
         write_file(dir / "F/x.mobi");
         make_symlink("../../F/x.mobi", dir / "K/sub/mine.mobi");
       },
       {"-k", "{dir}/K", "-x", "sub", "{dir}/F"},
       {"F/x.epub", "F/x.mobi", "K/sub/mine.mobi"},
       {}},
      {"a link out of the chosen folder is only read",
       [](const temp_dir& dir) {
         write_file(dir / "O/doc/a/README.txt");
         write_file(dir / "O/doc/b/README.txt");
         write_file(dir / "O/doc/y.epub");
         make_symlink("../O/doc", dir / "L/docs");
         write_file(dir / "L/x.epub");
         write_file(dir / "L/x.txt");
         write_file(dir / "L/y.txt");
       },
       {"{dir}/L"},
       {"O/doc/a/README.txt", "O/doc/b/README.txt", "O/doc/y.epub", "L/x.epub"},
       {"L/x.txt", "L/y.txt"},
       "这个链接通向所选目录之外，其中的文件只用来比较，一个也不删除:{dir}/L/docs\n"},
      {"a volume's trash and the home trash are never walked",
       [](const temp_dir& dir) {
         write_file(dir / "F/.Trash-0/files/x.mobi");
         write_file(dir / "F/.Trash-0/files/x.epub");
         write_file(dir / "F/.Trash-1000/files/novel.epub");
         write_file(dir / "F/books/novel.mobi");
         write_file(dir / "F/data/Trash/files/story.epub");
         write_file(dir / "F/books/story.mobi");
         write_file(dir / "F/books/a.txt");
         write_file(dir / "F/books/a.epub");
       },
       {"{dir}/F"},
       {"F/.Trash-0/files/x.mobi", "F/.Trash-0/files/x.epub", "F/.Trash-1000/files/novel.epub", "F/books/novel.mobi",
        "F/data/Trash/files/story.epub", "F/books/story.mobi", "F/books/a.epub"},
       {"F/books/a.txt"}},
  };
  for (const auto& c : cases) {
    for (const std::string action : {"", "-t", "-n"}) {
      temp_dir dir;
      c.tree(dir);
      const std::string what = std::string(c.what) + " [" + action + "]";
      std::vector<std::string> args;
      if (!action.empty()) args.push_back(action);
      for (std::string arg : c.args) {
        if (arg.starts_with("{dir}")) arg = dir.path() + arg.substr(5);
        args.push_back(arg);
      }
      const auto result = run_program(
          epub_first_exe, {.env = {"HOME=" + dir / "home", "XDG_DATA_HOME=" + dir / "F/data"}, .args = args});
      EXPECT_EQ(result.status, 0) << what << "\n" << result.err;
      for (const std::string& path : c.stay) EXPECT_TRUE(path_exists(dir / path)) << what << ": " << path;
      for (const std::string& path : c.go) {
        EXPECT_EQ(path_exists(dir / path), action == "-n") << what << ": " << path;
        const std::string said = action == "" ? "删除:" : action == "-t" ? "移到回收站:" : "将删除:";
        EXPECT_NE(result.out.find(said + dir / path + "\n"), std::string::npos) << what << ": " << result.out;
      }
      // Nothing else went, or would go.
      if (action != "-n") {
        std::istringstream lines(result.out);
        std::size_t went = 0;
        for (std::string line; std::getline(lines, line);)
          went += line.starts_with("删除:") || line.starts_with("移到回收站:");
        EXPECT_EQ(went, c.go.size()) << what << ": " << result.out;
      }
      if (!c.said.empty()) {
        std::string said = c.said;
        said.replace(said.find("{dir}"), 5, dir.path());
        EXPECT_NE(result.err.find(said), std::string::npos) << what << ": " << result.err;
      }
    }
  }
}

// A kept library that cannot be used, or that is a folder to tidy too or
// holds one or lies in one, however named, stops the run before anything
// is looked at.
TEST(Safety, AKeptLibraryThatCannotBeUsedOrOverlapsAFolderIsAUsageError) {
  temp_dir dir;
  write_file(dir / "books/keep/a.mobi");
  write_file(dir / "books/a.epub");
  write_file(dir / "books/b.epub");
  write_file(dir / "books/b.txt");
  make_symlink("books", dir / "alias");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-k", dir / "books/kep", dir / "books"},
           {"-k", dir / "books/../books", dir / "books"},
           {"-k", dir / "alias", dir / "books"},
           {"-k", dir / "books", dir / "books/keep"},
           {"-k", dir / "alias/keep", dir / "books"},
           {"-k", dir / "books/keep/a.mobi", dir / "books"},
       }) {
    for (const std::string action : {"", "-t", "-n"}) {
      std::vector<std::string> with = args;
      if (!action.empty()) with.insert(with.begin(), action);
      const auto result = run_program(epub_first_exe, {.args = with});
      EXPECT_EQ(result.status, 2) << args[1] << " " << action << "\n" << result.err;
      EXPECT_EQ(result.out, "") << args[1];
      EXPECT_NE(result.err.find("要保留的书库"), std::string::npos) << result.err;
    }
  }
  for (const char* path : {"books/keep/a.mobi", "books/a.epub", "books/b.epub", "books/b.txt"}) {
    EXPECT_TRUE(path_exists(dir / path)) << path;
  }
}

// What is not a file nor a folder among the books cannot be listed: said,
// and the status says not all is well.
TEST(Safety, APipeAmongTheBooksMakesTheStatusOne) {
  temp_dir dir;
  write_file(dir / "a/y.epub");
  ASSERT_EQ(mkfifo((dir / "a/x.epub").c_str(), 0600), 0);
  const auto result = tidy(dir / "a");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("无法访问:" + dir / "a/x.epub"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace bookcull
