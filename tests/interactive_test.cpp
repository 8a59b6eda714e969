// -i on a real terminal: the question on a pseudo-terminal that is the
// program's controlling terminal, while standard input, output and error
// are pipes and files of their own, as when a folder is piped in.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

struct asked_run {
  program_result result;
  std::string terminal;  // what the terminal showed
};

// Runs `exe` with `args`, standard input a pipe holding `input`. With a
// terminal, `keys` are typed on it once it shows "[y/N]" (nothing is typed
// when it never does); without one, the program has no controlling terminal.
asked_run run_asked(const std::string& exe, const std::vector<std::string>& args, const std::string& input,
                    bool with_terminal, const std::string& keys, const std::function<void()>& before_typing = {}) {
  temp_dir io;
  const std::string out_path = io / "out", err_path = io / "err";
  std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int piped[2];
  EXPECT_EQ(pipe(piped), 0);
  int terminal = -1;
  // The pseudo-terminal keeps its usual settings: lines, echo, Ctrl-C and Ctrl-D.
  const pid_t child = with_terminal ? forkpty(&terminal, nullptr, nullptr, nullptr) : fork();
  if (child == 0) {
    if (!with_terminal) setsid();  // no controlling terminal at all
    dup2(piped[0], STDIN_FILENO);
    close(piped[0]);
    close(piped[1]);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(argv.front(), argv.data());
    _exit(127);
  }
  close(piped[0]);
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    EXPECT_EQ(write(piped[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  close(piped[1]);

  asked_run run;
  bool typed = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still running after 30 seconds; the terminal shows: " << run.terminal;
      break;
    }
    if (terminal >= 0) {
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, 10) == 1 && (ready.revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0) run.terminal.append(buffer, static_cast<std::size_t>(got));
      }
      if (!typed && run.terminal.find("[y/N]") != std::string::npos) {
        typed = true;
        if (before_typing) before_typing();
        EXPECT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (terminal >= 0) close(terminal);
  run.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.result.out = read_file(out_path);
  run.result.err = read_file(err_path);
  return run;
}

// A downloads folder to clean against a kept library.
struct library_and_downloads {
  temp_dir dir;
  std::string lib = dir / "书库";
  std::string dl = dir / "下载";
  library_and_downloads() {
    write_file(lib + "/红楼梦.epub", "the library's");
    write_file(lib + "/y.pdf", "the library's y");
    write_file(lib + "/y.txt", "the library's y as text");
    write_file(dl + "/红楼梦.pdf", "downloaded");
    write_file(dl + "/a/y.epub", "downloaded y");
    write_file(dl + "/z.epub");
  }
  std::string preview() const {
    return "保留:" + lib + "/y.pdf\n将删除:" + dl + "/a/y.epub\n" + "保留:" + lib + "/红楼梦.epub\n将删除:" + dl +
           "/红楼梦.pdf\n";
  }
};

TEST(Interactive, TheQuestionIsAskedOnTheTerminalAndOnlyAYesActs) {
  const struct {
    const char* what;
    std::string keys;
    bool yes;
  } cases[] = {
      {"yes", "y\n", true},        {"yes in capitals, with blanks", "  YES \n", true},
      {"是", "是\n", true},        {"no", "n\n", false},
      {"just Enter", "\n", false}, {"end of input", "\x04", false},
      {"Ctrl-C", "\x03", false},
  };
  for (const auto& c : cases) {
    library_and_downloads tree;
    const auto library_before = snapshot(tree.lib);
    const auto downloads_before = snapshot(tree.dl);
    const auto [result, shown] =
        run_asked(epub_first_exe, {"-i", "--no-open", "-k", tree.lib, tree.dl}, "", true, c.keys);
    EXPECT_EQ(result.status, 0) << c.what << result.err;
    EXPECT_NE(shown.find("确认删除以上 2 个文件（共 22 B）？[y/N]"), std::string::npos) << c.what << ": " << shown;
    std::string out = tree.preview();
    if (c.yes) out += "删除:" + tree.dl + "/a/y.epub\n删除:" + tree.dl + "/红楼梦.pdf\n";
    EXPECT_EQ(result.out, out) << c.what;
    EXPECT_EQ(result.out.find("[y/N]"), std::string::npos) << "the question is not on standard output";
    EXPECT_EQ(result.err.find("[y/N]"), std::string::npos) << "nor on standard error";
    EXPECT_EQ(snapshot(tree.lib), library_before) << c.what;
    EXPECT_EQ(path_exists(tree.dl + "/红楼梦.pdf"), !c.yes) << c.what;
    EXPECT_TRUE(path_exists(tree.dl + "/z.epub")) << c.what;
    if (!c.yes) {
      EXPECT_EQ(snapshot(tree.dl), downloads_before) << c.what;
    }
  }
}

// While the question waits, another program puts a file in the place of
// the keeper, or of a file listed to go: the yes stands for what the
// preview showed, so neither the book nor the newcomer is lost.
TEST(Interactive, AFileReplacedWhileTheQuestionWaitsIsNotTrusted) {
  const struct {
    const char* what;
    const char* replaced;
    const char* said;
  } cases[] = {
      {"the keeper", "a.epub", "要保留的文件已不在原处或已被替换，这一组文件一个也不删除:"},
      {"a file listed to go", "x.mobi", "查看过之后已被改动、替换或移走，不删除:"},
  };
  for (const auto& c : cases) {
    for (const std::string action : {"-i"}) {
      temp_dir dir;
      write_file(dir / "lib/a.epub", "book a");
      write_file(dir / "lib/a.mobi", "book a as mobi");
      write_file(dir / "lib/x.epub", "book x");
      write_file(dir / "lib/x.mobi", "book x as mobi");
      write_file(dir / "new", c.replaced == std::string("a.epub") ? "" : "another file");
      const auto [result, shown] = run_asked(epub_first_exe, {action, "--no-open", dir / "lib"}, "", true, "y\n", [&] {
        EXPECT_EQ(std::rename((dir / "new").c_str(), (dir / "lib/" + c.replaced).c_str()), 0);
      });
      EXPECT_EQ(result.status, 1) << c.what << result.err;
      EXPECT_NE(result.err.find(c.said + dir / ("lib/" + std::string(c.replaced))), std::string::npos)
          << c.what << ": " << result.err;
      if (c.replaced == std::string("a.epub")) {
        EXPECT_TRUE(path_exists(dir / "lib/a.mobi")) << c.what << " " << action;
        EXPECT_FALSE(path_exists(dir / "lib/x.mobi")) << c.what << " " << action << ": the other set goes";
      } else {
        EXPECT_EQ(read_file(dir / "lib/x.mobi"), "another file") << c.what << " " << action;
        EXPECT_FALSE(path_exists(dir / "lib/a.mobi")) << c.what << " " << action << ": the other set goes";
      }
    }
  }
}

TEST(Interactive, AFolderPipedOnStandardInputWhileTheQuestionGoesToTheTerminal) {
  library_and_downloads tree;
  write_file(tree.dl + "/y.pdf");
  // "n" on standard input would be a no, were the answer read from there.
  const auto [result, shown] = run_asked(epub_first_exe, {"-i", "--no-open"}, tree.dl + "\nn\n", true, "y\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(shown.find("[y/N]"), std::string::npos);
  EXPECT_EQ(result.out, "保留:" + tree.dl + "/a/y.epub\n将删除:" + tree.dl + "/y.pdf\n删除:" + tree.dl + "/y.pdf\n");
  EXPECT_FALSE(path_exists(tree.dl + "/y.pdf"));
  EXPECT_TRUE(path_exists(tree.dl + "/a/y.epub"));
}

TEST(Interactive, WithoutATerminalItIsAUsageErrorAndNothingHappens) {
  library_and_downloads tree;
  const auto before = snapshot(tree.dir.path());
  const auto [result, shown] = run_asked(epub_first_exe, {"-i", tree.dl}, "y\n", false, "");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("bookcull: ")) << result.err;
  EXPECT_NE(result.err.find("没有终端"), std::string::npos) << result.err;
  EXPECT_EQ(snapshot(tree.dir.path()), before);
}

}  // namespace
}  // namespace bookcull
