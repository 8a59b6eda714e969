// The real executables on a real display: the folder dialog driven through
// the keyboard as a person would, and the folder handed to the desktop at the
// end. Each test starts its own X server and gives the program a home of its
// own, in which the handler for folders is a small recorder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

using namespace std::chrono_literals;

const std::string kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\n";
const std::string kArtifacts = BOOKCULL_DESKTOP_ARTIFACTS;

// An X server of its own on a free display, gone with the test.
class x_server {
 public:
  x_server() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(ready[0]);
      const int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, STDIN_FILENO);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(ready[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd wait_for{ready[0], POLLIN, 0};
    char c;
    while (poll(&wait_for, 1, 60'000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~x_server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  x_server(const x_server&) = delete;
  x_server& operator=(const x_server&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A home of its own: the file chooser starts in the working folder, and
// folders open in a recorder that writes the one URI it was given to
// `opened()`.
class desktop_home {
 public:
  explicit desktop_home(const std::string& display) : display_(display) {
    write_file(dir_ / "config/glib-2.0/settings/keyfile", "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
    write_file(dir_ / "config/mimeapps.list", "[Default Applications]\ninode/directory=recorder.desktop\n");
    const std::string recorder = dir_ / "recorder";
    write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.log\"\n");
    EXPECT_EQ(chmod(recorder.c_str(), 0755), 0);
    // X-GIO-NoFuse: the recorder gets the URI itself, not a path made from it.
    write_file(dir_ / "data/applications/recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                   " %u\nMimeType=inode/directory;\nX-GIO-NoFuse=true\n");
    make_folder(dir_ / "home");
    make_folder(dir_ / "cache");
    make_folder(dir_ / "runtime");
    EXPECT_EQ(chmod((dir_ / "runtime").c_str(), 0700), 0);
  }

  std::vector<std::string> env() const {
    std::vector<std::string> env = {
        "HOME=" + dir_ / "home",         "XDG_CONFIG_HOME=" + dir_ / "config",
        "XDG_DATA_HOME=" + dir_ / "data", "XDG_CACHE_HOME=" + dir_ / "cache",
        "XDG_RUNTIME_DIR=" + dir_ / "runtime", "XDG_DATA_DIRS=/usr/local/share:/usr/share",
        "GSETTINGS_BACKEND=keyfile",     "GTK_USE_PORTAL=0",
        "NO_AT_BRIDGE=1",                "LSAN_OPTIONS=print_suppressions=0:suppressions=" BOOKCULL_TOOLKIT_LEAKS,
    };
    if (!display_.empty()) env.push_back("DISPLAY=" + display_);
    return env;
  }

  // What the recorder was given, waiting a while for it to be started;
  // empty when nothing was opened.
  std::string opened(std::chrono::milliseconds patience = 20s) const {
    const std::string log = dir_ / "recorder.log";
    for (const auto deadline = std::chrono::steady_clock::now() + patience;
         !path_exists(log) && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(20ms);
    }
    return path_exists(log) ? read_file(log) : "";
  }

 private:
  temp_dir dir_;
  std::string display_;
};

// Runs an X client to its end on `display`; its standard output.
std::string x_client(const std::string& display, const std::string& exe, const std::vector<std::string>& args) {
  const auto result = run_program(exe, {.stdin_path = "/dev/null", .env = {"DISPLAY=" + display}, .args = args});
  return result.status == 0 ? result.out : "";
}

std::string xdotool(const std::string& display, const std::vector<std::string>& args) {
  return x_client(display, "/usr/bin/xdotool", args);
}

// The first visible window that xdotool's search finds by `what`, waiting
// for it; empty when none came.
std::string find_window(const std::string& display, const std::vector<std::string>& what) {
  std::vector<std::string> args = {"search", "--onlyvisible"};
  args.insert(args.end(), what.begin(), what.end());
  for (const auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    const std::string found = xdotool(display, args);
    if (!found.empty()) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

class Desktop : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start"; }

  // Runs a build with standard input that is neither a pipe nor a file, so
  // the dialog is used; `drive` is called once the dialog shows and has the
  // keyboard.
  program_result run_with_dialog(const std::string& cwd, const std::function<void()>& drive) {
    return run_program(epub_first_exe, {.stdin_path = "/dev/null",
                                        .cwd = cwd,
                                        .env = home_.env(),
                                        .while_running = [&](pid_t pid) {
                                          if (!focus_dialog({"--pid", std::to_string(pid)})) {
                                            kill(pid, SIGKILL);
                                            return;
                                          }
                                          drive();
                                        }});
  }

  bool focus_dialog(const std::vector<std::string>& what) {
    const std::string window = find_window(x_.display(), what);
    if (window.empty()) {
      ADD_FAILURE() << "no dialog showed";
      return false;
    }
    xdotool(x_.display(), {"windowfocus", "--sync", window});
    return true;
  }

  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "50"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(x_.display(), args);
  }

  void type(const std::string& text) { xdotool(x_.display(), {"type", "--delay", "30", text}); }

  // Keeps a picture of the screen for whoever looks into a failure, once the
  // dialog has been drawn: a screen with a dialog on it has far more than a
  // handful of colours, while a window just mapped is still one colour.
  void screenshot(const std::string& name) {
    make_folder(kArtifacts);
    const std::string file = kArtifacts + "/" + name + ".png";
    int colours = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         colours <= 16 && std::chrono::steady_clock::now() < deadline;) {
      x_client(x_.display(), "/usr/bin/import", {"-window", "root", file});
      colours = std::atoi(x_client(x_.display(), "/usr/bin/identify", {"-format", "%k", file}).c_str());
    }
    EXPECT_GT(colours, 16) << "the dialog was not drawn; see " << file;
  }

  x_server x_;
  desktop_home home_{x_.display()};
};

TEST_F(Desktop, TheDialogPicksTheFolderAndItOpensAtTheEnd) {
  temp_dir dir;
  // The chosen folder, and a neighbour whose name starts the same way, which
  // also keeps the location bar from completing the typed name on its own.
  const std::string chosen = dir / "书库 #1";
  write_file(chosen + "/a/x.epub");
  write_file(chosen + "/b/x.pdf");
  write_file(chosen + "/c/y.txt");
  write_file(dir / "书库 #1 旧/x.epub");
  write_file(dir / "书库 #1 旧/x.pdf");

  const auto result = run_with_dialog(dir.path(), [&] {
    keys({"ctrl+l"});
    type(chosen);
    screenshot("dialog");
    keys({"Return"});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + chosen + "/b/x.pdf\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(path_exists(chosen + "/a/x.epub"));
  EXPECT_FALSE(path_exists(chosen + "/b/x.pdf"));
  EXPECT_TRUE(path_exists(chosen + "/c/y.txt"));
  EXPECT_TRUE(path_exists(dir / "书库 #1 旧/x.pdf"));
  EXPECT_EQ(home_.opened(), "file://" + dir.path() + "/%E4%B9%A6%E5%BA%93%20%231/\n");
}

TEST_F(Desktop, EscapeCancels) {
  temp_dir dir;
  write_file(dir / "x.epub");
  write_file(dir / "x.pdf");
  const auto result = run_with_dialog(dir.path(), [&] {
    screenshot("cancel");
    keys({"Escape"});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kNoDuplicates);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(path_exists(dir / "x.pdf"));
  EXPECT_EQ(home_.opened(2s), "");
}

// Installed and started from the desktop's menu: the launcher runs the
// program in a terminal, and the dialog asks for the folder.
TEST_F(Desktop, TheMenuLauncherShowsTheDialog) {
  temp_dir dir;
  const auto installed =
      run_program(BOOKCULL_CMAKE, {.stdin_path = "/dev/null", .args = {"--install", BOOKCULL_BUILD_DIR, "--prefix", dir / "prefix"}});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  write_file(dir / "lib/x.mobi");
  write_file(dir / "lib/x.epub");
  make_folder(dir / "library");  // keeps the location bar from completing "lib"

  std::vector<std::string> env = home_.env();
  env.push_back("PATH=/usr/bin:/bin");  // where the terminal is found
  const auto launched = run_program(
      "/usr/bin/gio", {.stdin_path = "/dev/null",
                       .cwd = dir.path(),
                       .env = env,
                       .args = {"launch", dir / "prefix/share/applications/bookcull-mobi-first.desktop"}});
  ASSERT_EQ(launched.status, 0) << launched.err;
  // The dialog's window, not the terminal's.
  ASSERT_TRUE(focus_dialog({"--classname", "bookcull-mobi-first"}));
  keys({"ctrl+l"});
  type(dir / "lib");
  screenshot("menu");
  keys({"Return"});
  EXPECT_EQ(home_.opened(), "file://" + dir / "lib/\n");
  EXPECT_TRUE(path_exists(dir / "lib/x.mobi"));
  EXPECT_FALSE(path_exists(dir / "lib/x.epub"));
}

// An answer through a pipe on a desktop: no dialog, and the folder still
// opens, whatever its name.
TEST_F(Desktop, TheFolderOpensAsTheRightUri) {
  const struct {
    std::string name;
    std::string uri_name;
  } cases[] = {
      {"books", "books"},
      {"my books #1 100% 中文", "my%20books%20%231%20100%25%20%E4%B8%AD%E6%96%87"},
      {"%41", "%2541"},
  };
  for (const auto& c : cases) {
    desktop_home home(x_.display());
    temp_dir dir;
    ASSERT_EQ(dir.path().find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-_."),
              std::string::npos)
        << "the expected URI below assumes a plain temporary folder";
    write_file(dir / (c.name + "/x.epub"));
    const auto result = run_program(epub_first_exe, {.input = dir / c.name + "\n", .env = home.env()});
    EXPECT_EQ(result.out, kNoDuplicates) << c.name;
    EXPECT_EQ(home.opened(), "file://" + dir.path() + "/" + c.uri_name + "/\n") << c.name;
  }
}

// Without a display that can be opened, nothing is shown or opened: the
// question goes to the terminal.
TEST(NoDesktop, TheTerminalIsAskedAndNothingOpens) {
  for (const std::string& display : {std::string(), std::string(":7919")}) {
    desktop_home home(display);
    temp_dir dir;
    write_file(dir / "lib/x.epub");
    write_file(dir / "lib/x.pdf");
    // At the end of its input, the prompt reads a cancel.
    auto result = run_program(epub_first_exe, {.stdin_path = "/dev/null", .env = home.env()});
    EXPECT_EQ(result.out, kNoDuplicates) << display;
    EXPECT_NE(result.err, "") << display;
    result = run_program(epub_first_exe, {.input = dir / "lib\n", .env = home.env()});
    EXPECT_EQ(result.out, "删除:" + dir / "lib/x.pdf\n") << display;
    EXPECT_EQ(home.opened(2s), "") << display;
  }
}

}  // namespace
}  // namespace bookcull
