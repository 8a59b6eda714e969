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
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

using namespace std::chrono_literals;

const std::string kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\n";
const std::string kArtifacts = BOOKCULL_DESKTOP_ARTIFACTS;

// A server of the test's own, gone with the test. It is told to write a line
// to a pipe once it takes connections: "{fd}" in its arguments stands for
// that pipe.
class server {
 public:
  explicit server(std::vector<std::string> argv) {
    int ready[2];
    if (pipe(ready) != 0) return;
    for (std::string& arg : argv) {
      if (const auto at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(ready[1]));
    }
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(ready[0]);
      const int quiet = open("/dev/null", O_RDWR);
      dup2(quiet, STDIN_FILENO);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      std::vector<char*> args;
      for (std::string& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(ready[1]);
    pollfd wait_for{ready[0], POLLIN, 0};
    char c;
    while (poll(&wait_for, 1, 60'000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(ready[0]);
  }
  ~server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  // What it wrote when ready; empty when it did not get that far.
  const std::string& line() const { return line_; }

 private:
  pid_t pid_ = -1;
  std::string line_;
};

// An X server on a free display.
class x_server {
 public:
  std::string display() const { return xvfb_.line().empty() ? "" : ":" + xvfb_.line(); }

 private:
  server xvfb_{{"/usr/bin/Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}};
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
    // Like a real file manager it takes a moment before it has done its work,
    // which it must be left to finish after the program ended.
    write_file(recorder, "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.log\"\n");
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

  std::string config() const { return dir_ / "config"; }
  std::string data() const { return dir_ / "data"; }

  std::vector<std::string> env() const {
    std::vector<std::string> env = {
        "HOME=" + dir_ / "home",
        "XDG_CONFIG_HOME=" + dir_ / "config",
        "XDG_DATA_HOME=" + dir_ / "data",
        "XDG_CACHE_HOME=" + dir_ / "cache",
        "XDG_RUNTIME_DIR=" + dir_ / "runtime",
        "XDG_DATA_DIRS=/usr/local/share:/usr/share",
        "GSETTINGS_BACKEND=keyfile",
        "GTK_USE_PORTAL=0",
        "NO_AT_BRIDGE=1",  // no accessibility bus
        // Sanitizer builds: full stacks, so that only the toolkit's own leaks
        // are passed over.
        "ASAN_OPTIONS=fast_unwind_on_malloc=0",
        "LSAN_OPTIONS=print_suppressions=0:suppressions=" BOOKCULL_TOOLKIT_LEAKS,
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
    return run_program(epub_first_exe,
                       {.stdin_path = "/dev/null", .cwd = cwd, .env = home_.env(), .while_running = [&](pid_t pid) {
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
  // Typed in ASCII: xdotool types other characters by remapping a key, which
  // a busy toolkit can miss (names outside ASCII are checked below, answered
  // through a pipe).
  const std::string chosen = dir / "my books #1";
  write_file(chosen + "/a/x.epub");
  write_file(chosen + "/b/x.pdf");
  write_file(chosen + "/c/y.txt");
  write_file(dir / "my books #1 old/x.epub");
  write_file(dir / "my books #1 old/x.pdf");

  const auto result = run_with_dialog(dir.path(), [&] {
    keys({"ctrl+l"});
    type(chosen);
    screenshot("dialog");
    keys({"Return"});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + chosen + "/b/x.pdf\n");
  EXPECT_EQ(result.err, "已删除 1 个文件，共 4 B\n") << "the summary, and nothing else";
  EXPECT_TRUE(path_exists(chosen + "/a/x.epub"));
  EXPECT_FALSE(path_exists(chosen + "/b/x.pdf"));
  EXPECT_TRUE(path_exists(chosen + "/c/y.txt"));
  EXPECT_TRUE(path_exists(dir / "my books #1 old/x.pdf"));
  EXPECT_EQ(home_.opened(), "file://" + dir.path() + "/my%20books%20%231/\n");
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
// program in a terminal, the dialog asks for the folder, and the terminal
// stays with the program's lines until Enter is pressed.
TEST_F(Desktop, TheMenuLauncherShowsTheDialogAndKeepsTheTerminalUntilEnter) {
  temp_dir dir;
  const auto installed =
      run_program(BOOKCULL_CMAKE,
                  {.stdin_path = "/dev/null", .args = {"--install", BOOKCULL_BUILD_DIR, "--prefix", dir / "prefix"}});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  write_file(dir / "lib/x.mobi");
  write_file(dir / "lib/x.epub");
  make_folder(dir / "library");  // keeps the location bar from completing "lib"

  std::vector<std::string> env = home_.env();
  env.push_back("PATH=/usr/bin:/bin");  // where the terminal is found
  const auto launch = [&] {
    const auto launched = run_program(
        "/usr/bin/gio", {.stdin_path = "/dev/null",
                         .cwd = dir.path(),
                         .env = env,
                         .args = {"launch", dir / "prefix/share/applications/bookcull-mobi-first.desktop"}});
    EXPECT_EQ(launched.status, 0) << launched.err;
  };
  launch();
  // The dialog's window, not the terminal's.
  const std::vector<std::string> dialog = {"--classname", "bookcull-mobi-first"};
  if (find_window(x_.display(), dialog).empty()) {
    // Seen twice in full runs of every suite, never alone: no dialog after a
    // minute. What the screen showed is kept for whoever looks into it, and
    // the launcher is tried once more, its first terminal closed.
    make_folder(kArtifacts);
    x_client(x_.display(), "/usr/bin/import", {"-window", "root", kArtifacts + "/menu-no-dialog.png"});
    std::cerr << "no dialog after the first launch; windows: "
              << xdotool(x_.display(), {"search", "--onlyvisible", "--name", ".*", "getwindowname", "%@"}) << "\n";
    for (const char* signal : {"-TERM", "-KILL"}) {
      run_program("/usr/bin/pkill", {.args = {signal, "-f", dir / "prefix/bin/bookcull-mobi-first"}});
    }
    const std::string first = xdotool(x_.display(), {"search", "--onlyvisible", "--class", "^xterm$"});
    if (!first.empty()) xdotool(x_.display(), {"windowkill", first.substr(0, first.find('\n'))});
    launch();
  }
  ASSERT_TRUE(focus_dialog(dialog));
  keys({"ctrl+l"});
  type(dir / "lib");
  screenshot("menu");
  keys({"Return"});
  EXPECT_EQ(home_.opened(), "file://" + dir / "lib/\n");
  EXPECT_TRUE(path_exists(dir / "lib/x.mobi"));
  EXPECT_FALSE(path_exists(dir / "lib/x.epub"));

  const std::vector<std::string> terminal = {"--class", "^xterm$"};
  const std::string window = find_window(x_.display(), terminal);
  ASSERT_FALSE(window.empty()) << "no terminal";
  std::this_thread::sleep_for(1s);  // the program has ended by now
  EXPECT_EQ(xdotool(x_.display(), {"search", "--onlyvisible", "--class", "^xterm$"}), window + "\n")
      << "the terminal closed without Enter";
  // What the terminal shows, for whoever looks into a failure.
  x_client(x_.display(), "/usr/bin/import", {"-window", window, kArtifacts + "/menu-end.png"});
  xdotool(x_.display(), {"windowfocus", "--sync", window});
  keys({"Return"});
  std::string left = window;
  for (const auto deadline = std::chrono::steady_clock::now() + 20s;
       !left.empty() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);
    left = xdotool(x_.display(), {"search", "--onlyvisible", "--class", "^xterm$"});
  }
  EXPECT_EQ(left, "") << "the terminal stayed after Enter";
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

// A file manager that the desktop starts through D-Bus, as GNOME's is: the
// program sends the request and ends at once, and the request still arrives.
TEST_F(Desktop, AFileManagerStartedThroughTheBusGetsTheFolder) {
  temp_dir dir;
  // It answers the request for the application the bus starts it as, and
  // writes the URIs it was asked to open to recorder.log.
  write_file(dir / "recorder.py", R"(
import os, sys
from gi.repository import Gio, GLib
log = sys.argv[1]
node = Gio.DBusNodeInfo.new_for_xml("""<node><interface name="org.freedesktop.Application">
  <method name="Activate"><arg type="a{sv}"/></method>
  <method name="Open"><arg type="as"/><arg type="a{sv}"/></method>
  <method name="ActivateAction"><arg type="s"/><arg type="av"/><arg type="a{sv}"/></method>
</interface></node>""")
loop = GLib.MainLoop()
def call(bus, sender, path, interface, method, arguments, invocation):
    if method == "Open":
        with open(log + ".part", "w") as out:
            out.write("".join(uri + "\n" for uri in arguments.unpack()[0]))
        os.rename(log + ".part", log)
    invocation.return_value(None)
    loop.quit()
bus = Gio.bus_get_sync(Gio.BusType.STARTER)
bus.register_object("/org/bookcull/Recorder", node.interfaces[0], call)
Gio.bus_own_name_on_connection(bus, "org.bookcull.Recorder", Gio.BusNameOwnerFlags.NONE, None, None)
GLib.timeout_add_seconds(60, loop.quit)
loop.run()
)");
  write_file(dir / "services/org.bookcull.Recorder.service",
             "[D-BUS Service]\nName=org.bookcull.Recorder\nExec=/usr/bin/python3 " + dir / "recorder.py " +
                 dir / "recorder.log\n");
  write_file(dir / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)" + dir.path() +
                                   R"(</listen>
  <servicedir>)" + dir / "services" +
                                   R"(</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)");
  server bus({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + dir / "bus.conf", "--print-address={fd}"});
  ASSERT_NE(bus.line(), "") << "dbus-daemon did not start";

  // The handler for folders can only be started through the bus.
  desktop_home home(x_.display());
  write_file(home.data() + "/applications/org.bookcull.Recorder.desktop",
             "[Desktop Entry]\nType=Application\nName=Recorder\nExec=/bin/false %u\nDBusActivatable=true\n"
             "MimeType=inode/directory;\n");
  write_file(home.config() + "/mimeapps.list",
             "[Default Applications]\ninode/directory=org.bookcull.Recorder.desktop\n");
  write_file(dir / "my books #1/x.epub");
  std::vector<std::string> env = home.env();
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.line());
  const auto result = run_program(epub_first_exe, {.input = dir / "my books #1\n", .env = env});
  EXPECT_EQ(result.out, kNoDuplicates);
  const std::string log = dir / "recorder.log";
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       !path_exists(log) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(path_exists(log) ? read_file(log) : "", "file://" + dir.path() + "/my%20books%20%231/\n");
}

// A folder on the command line is the answer on a desktop too: no dialog
// (standard input is no pipe, so without it the dialog would show and wait).
// The folder opens at the end unless --no-open or the preview says not to.
TEST_F(Desktop, AFolderArgumentShowsNoDialogAndNoOpenOpensNothing) {
  const struct {
    std::vector<std::string> options;
    bool opens;
  } cases[] = {
      {{}, true},
      {{"--no-open"}, false},
      {{"--dry-run"}, false},
  };
  for (const auto& c : cases) {
    desktop_home home(x_.display());
    temp_dir dir;
    write_file(dir / "lib/x.epub");
    write_file(dir / "lib/x.txt");
    std::vector<std::string> args = c.options;
    args.push_back(dir / "lib");
    const auto result = run_program(epub_first_exe, {.stdin_path = "/dev/null", .env = home.env(), .args = args});
    EXPECT_EQ(result.status, 0) << args.front();
    // Only a preview has something to say on standard error: its count.
    EXPECT_EQ(result.err.starts_with("预览"), args.front() == "--dry-run") << args.front() << result.err;
    if (c.opens) {
      EXPECT_EQ(home.opened(), "file://" + dir / "lib/\n");
    } else {
      // The recorder takes a second; three are plenty to see it come.
      EXPECT_EQ(home.opened(3s), "") << args.front();
    }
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
