// The real executables given options and a folder on their command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_dir.h"
#include "trash_contents.h"

namespace bookcull {
namespace {

namespace fs = std::filesystem;

const std::string kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\n";

// A run whose standard input is a pipe that holds a line and is never
// closed: a program that takes its answer from there gets that line, one
// that reads on waits until it is stopped.
struct held_input_run {
  program_result result;
  std::string unread;  // what was left in the pipe when the program ended
};

held_input_run run_with_input_held_open(const std::string& exe, program_options options, const std::string& line) {
  temp_dir io;
  const std::string fifo = io / "input";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for both ends, the pipe is held open by this process from the
  // start: the line is in it before the program starts, whenever the
  // program opens or leaves it, and what it did not read stays.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  EXPECT_GE(held, 0);
  EXPECT_EQ(write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  options.stdin_path = fifo;
  held_input_run run{run_program(exe, options), ""};
  char buffer[4096];
  for (ssize_t got; (got = read(held, buffer, sizeof buffer)) > 0;)
    run.unread.append(buffer, static_cast<std::size_t>(got));
  close(held);
  return run;
}

// Two folders with a duplicate each: the one the command line names, and
// the one that standard input would name.
struct two_libraries {
  temp_dir dir;
  std::string named = dir / "书库 named";
  std::string piped = dir / "piped";
  two_libraries() {
    for (const std::string& lib : {named, piped}) {
      write_file(lib + "/a/x.epub");
      write_file(lib + "/b/x.pdf");
    }
  }
};

TEST(CommandLine, HelpAndVersionPrintAndDoNothingElse) {
  for (const auto& [exe, first] : {std::pair{epub_first_exe, "EPUB"}, std::pair{mobi_first_exe, "MOBI"}}) {
    for (const std::string option : {"-h", "--help", "-V", "--version"}) {
      two_libraries libs;
      const auto before = snapshot(libs.dir.path());
      const auto [result, unread] = run_with_input_held_open(exe, {.args = {option, libs.named}}, libs.piped + "\n");
      EXPECT_EQ(unread, libs.piped + "\n") << "standard input is not read";
      EXPECT_EQ(result.status, 0) << option;
      EXPECT_EQ(result.err, "") << option;
      if (option == "-V" || option == "--version") {
        EXPECT_EQ(result.out, "bookcull " BOOKCULL_VERSION " (" + std::string(first) + " 优先)\n");
      } else {
        // In the build tree the programs are called bookcull.
        EXPECT_TRUE(result.out.starts_with("用法：bookcull [选项]... [目录]...\n")) << result.out;
        EXPECT_TRUE(result.out.ends_with("\n  bookcull -n ~/书库\n  bookcull ~/书库\n")) << result.out;
        EXPECT_NE(result.out.find(first == std::string("EPUB") ? "epub、mobi、azw3" : "mobi、epub、azw3"),
                  std::string::npos);
      }
      EXPECT_EQ(snapshot(libs.dir.path()), before) << option;
    }
  }
}

TEST(CommandLine, AUsageErrorIsOneLineAndStatusTwoAndNothingElseHappens) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the line must name
  } cases[] = {
      {{"--bogus", "{named}"}, "“--bogus”"},
      {{"-ny", "{named}"}, "“-y”"},
      {{"{named}", "--dry"}, "“--dry”"},
      {{"--trash=yes", "{named}"}, "“--trash”"},
      {{"-k", "{named}", "{named}"}, "是同一个目录或互相包含"},
      {{"{piped}", "--keep={named}/", "--", "{named}"}, "是同一个目录或互相包含"},
      {{"-i", "-n", "{named}"}, "“-n”"},
      {{"{named}", "-k"}, "“-k”"},
      {{"--prefer", "pdf,PDF", "{named}"}, "“PDF”"},
      {{""}, "空"},
      {{"-t", "{named}", ""}, "空"},
      // A value that looks like an option: each of these was a real run.
      {{"-x", "-n", "{named}"}, "“-n”"},
      {{"-k", "-n", "{named}"}, "“-n”"},
      {{"-kn", "{piped}", "{named}"}, "-k 的值须作为下一个参数给出"},
      {{"-x", "b/x.pdf", "{named}"}, "不是路径"},
  };
  for (const auto& c : cases) {
    two_libraries libs;
    std::vector<std::string> args;
    for (std::string arg : c.args) {
      for (const auto& [mark, path] : {std::pair{"{named}", libs.named}, std::pair{"{piped}", libs.piped}}) {
        if (const std::size_t at = arg.find(mark); at != std::string::npos)
          arg.replace(at, std::string(mark).size(), path);
      }
      args.push_back(arg);
    }
    const auto before = snapshot(libs.dir.path());
    const auto [result, unread] = run_with_input_held_open(epub_first_exe, {.args = args}, libs.piped + "\n");
    EXPECT_EQ(unread, libs.piped + "\n") << "standard input is not read";
    EXPECT_EQ(result.status, 2) << c.named;
    EXPECT_EQ(result.out, "") << c.named;
    EXPECT_TRUE(result.err.starts_with("bookcull: ")) << result.err;
    EXPECT_TRUE(result.err.ends_with("用法见 “bookcull --help”。\n")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(libs.dir.path()), before) << c.named;
  }
}

TEST(CommandLine, AFolderArgumentIsTheAnswerAndStandardInputIsNotRead) {
  two_libraries libs;
  const auto [result, unread] = run_with_input_held_open(epub_first_exe, {.args = {libs.named}}, libs.piped + "\n");
  EXPECT_EQ(unread, libs.piped + "\n") << "standard input is not read";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "删除:" + libs.named + "/b/x.pdf\n");
  EXPECT_EQ(result.err, "已删除 1 个文件，共 4 B\n") << "no prompt, only the summary";
  EXPECT_TRUE(path_exists(libs.piped + "/b/x.pdf"));

  // Tidied like a typed answer: from the working folder, without "." parts
  // and trailing separators; after "--" a name may start with '-'.
  const struct {
    std::vector<std::string> args;
    std::string root;
  } cases[] = {
      {{"lib//"}, "lib"},
      {{"./lib/./b/"}, "lib/b"},
      {{"--", "-lib"}, "-lib"},
      {{"--no-open", "--", "-lib/"}, "-lib"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    write_file(dir / (c.root + "/x.epub"));
    write_file(dir / (c.root + "/x.txt"));
    const auto relative = run_with_input_held_open(epub_first_exe, {.cwd = dir.path(), .args = c.args}, "\n").result;
    EXPECT_EQ(relative.status, 0) << c.root;
    EXPECT_EQ(relative.out, "删除:" + dir / (c.root + "/x.txt\n")) << c.root;
    EXPECT_EQ(relative.err, "已删除 1 个文件，共 4 B\n") << c.root;
  }

  // A folder that is not there: the usual line, and nothing else happens.
  const auto missing =
      run_with_input_held_open(epub_first_exe, {.args = {libs.dir / "missing"}}, libs.piped + "\n").result;
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "无法访问所选目录:" + libs.dir / "missing\n");
  EXPECT_TRUE(path_exists(libs.piped + "/b/x.pdf"));
}

// A CR is part of a folder's name on the command line; only a typed or
// piped answer loses it, as the line end of a file written on Windows.
TEST(CommandLine, AFolderEndingInACrIsThatFolderAndNotItsNeighbour) {
  temp_dir dir;
  for (const std::string lib : {"lib", "lib\r"}) {
    write_file(dir / (lib + "/x.epub"));
    write_file(dir / (lib + "/x.pdf"));
  }
  const auto given = run_program(epub_first_exe, {.args = {dir / "lib\r"}});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, "删除:" + dir / "lib\\x0d/x.pdf\n");
  EXPECT_FALSE(path_exists(dir / "lib\r/x.pdf"));
  EXPECT_TRUE(path_exists(dir / "lib/x.pdf")) << "the folder not named is untouched";

  const auto piped = run_program(epub_first_exe, {.input = dir / "lib\r\n"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "删除:" + dir / "lib/x.pdf\n");
}

// "\*.epub" is the name "*.epub" itself, as the shell has it: every other
// EPUB still takes part.
TEST(CommandLine, ABackslashInAPatternMakesTheNextCharacterStandForItself) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  for (const char* name : {"*.epub", "*.pdf", "x.epub", "x.pdf"}) write_file(lib + "/" + name);
  const auto result = run_program(epub_first_exe, {.args = {"-n", "-x", "\\*.epub", lib}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "保留:" + lib + "/x.epub\n将删除:" + lib + "/x.pdf\n");
}

// A library kept by an e-book manager, as a new user would try it: with the
// plain rule every book folder's cover but one and every metadata file go;
// with --books-only only the books take part.
// What the preview lists is what a real run then deletes, in the same order;
// the preview itself changes nothing.
TEST(CommandLine, ThePreviewListsExactlyWhatARunThenDeletes) {
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/a/红楼梦.epub");
  write_file(lib + "/b/红楼梦.pdf", std::string(1500, 'x'));
  write_file(lib + "/b/红楼梦.txt", "abc");
  make_hard_link(lib + "/a/红楼梦.epub", lib + "/c/红楼梦.mobi");  // the keeper's own file: not listed
  write_file(lib + "/y.pdf");
  make_symlink("y.pdf", lib + "/current");  // stays, and keeps y.pdf
  write_file(lib + "/y.epub");
  write_file(lib + "/only.txt");
  const auto before = snapshot(lib);
  const auto preview = run_program(epub_first_exe, {.args = {"-n", lib}});
  EXPECT_EQ(preview.status, 0);
  // Sets in base-name order: "y" comes before "红".
  EXPECT_EQ(preview.out, "保留:" + lib + "/y.epub\n保留:" + lib + "/a/红楼梦.epub\n将删除:" + lib +
                             "/b/红楼梦.pdf\n将删除:" + lib + "/b/红楼梦.txt\n");
  EXPECT_EQ(preview.err, "预览：若真的整理，将删除 1 组重复，2 个文件，共 1.5 kB。\n");
  EXPECT_EQ(snapshot(lib), before);

  const auto real = run_program(epub_first_exe, {.args = {lib}});
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.out, "删除:" + lib + "/b/红楼梦.pdf\n删除:" + lib + "/b/红楼梦.txt\n");
  EXPECT_TRUE(path_exists(lib + "/c/红楼梦.mobi") && path_exists(lib + "/y.pdf"));
}

TEST(CommandLine, BooksOnlyLeavesTheOtherFilesOfABookManagersLibraryAlone) {
  const std::vector<std::string> files = {
      "Lu Xun/Call to Arms (1)/Call to Arms.epub",
      "Lu Xun/Call to Arms (1)/Call to Arms.mobi",
      "Lu Xun/Call to Arms (1)/cover.jpg",
      "Lu Xun/Call to Arms (1)/metadata.opf",
      "Cao Xueqin/红楼梦 (2)/红楼梦.mobi",
      "Cao Xueqin/红楼梦 (2)/红楼梦.pdf",
      "Cao Xueqin/红楼梦 (2)/cover.jpg",
      "Cao Xueqin/红楼梦 (2)/metadata.opf",
      "metadata.db",
      "photos/2019/IMG_0001.jpg",
      "photos/2020/IMG_0001.jpg",
      "code/README.md",
      "code/lib/README.md",
      "code/__init__.py",
      "code/lib/__init__.py",
  };
  for (const auto& [exe, other] : {std::pair{epub_first_exe, "mobi"}, std::pair{mobi_first_exe, "epub"}}) {
    const std::vector<std::string> books_gone = {"Lu Xun/Call to Arms (1)/Call to Arms." + std::string(other),
                                                 "Cao Xueqin/红楼梦 (2)/红楼梦.pdf"};
    for (const bool books_only : {false, true}) {
      temp_dir dir;
      const std::string lib = dir / "lib";
      for (const std::string& file : files) write_file(lib + "/" + file, file);
      auto expected = snapshot(lib);
      std::vector<std::string> args = {lib};
      if (books_only) args.insert(args.begin(), "--books-only");
      const auto result = run_program(exe, {.args = args});
      EXPECT_EQ(result.status, 0);
      if (books_only) {
        EXPECT_EQ(result.out, "删除:" + lib + "/" + books_gone[0] + "\n删除:" + lib + "/" + books_gone[1] + "\n");
        for (const std::string& file : books_gone) expected.erase(lib + "/" + file);
        EXPECT_EQ(snapshot(lib), expected);
      } else {
        // Eight files go, two of them books: a cover, both metadata files
        // (the library's metadata.db is kept), a photo, a read-me and a
        // package file.
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 8) << result.out;
        for (const std::string& file : books_gone) EXPECT_FALSE(path_exists(lib + "/" + file)) << file;
        EXPECT_FALSE(path_exists(lib + "/Lu Xun/Call to Arms (1)/metadata.opf"));
        EXPECT_FALSE(path_exists(lib + "/Cao Xueqin/红楼梦 (2)/metadata.opf"));
        EXPECT_TRUE(path_exists(lib + "/metadata.db"));
        for (const auto& [one, another] :
             {std::pair{"Lu Xun/Call to Arms (1)/cover.jpg", "Cao Xueqin/红楼梦 (2)/cover.jpg"},
              std::pair{"photos/2019/IMG_0001.jpg", "photos/2020/IMG_0001.jpg"},
              std::pair{"code/README.md", "code/lib/README.md"},
              std::pair{"code/__init__.py", "code/lib/__init__.py"}}) {
          EXPECT_NE(path_exists(lib + "/" + one), path_exists(lib + "/" + another)) << one << " and " << another;
        }
      }
    }
  }
}

// A home of the test's own, whose trash is $XDG_DATA_HOME/Trash, and no
// display or session bus: the trash needs neither.
struct private_home {
  temp_dir dir;
  std::string data = dir / "home/data";
  std::string trash = data + "/Trash";
  std::vector<std::string> env() const {
    return {"HOME=" + dir / "home", "XDG_DATA_HOME=" + data, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir / "no-bus"};
  }
};

TEST(CommandLine, TheTrashTakesEachDuplicateWithAWayBack) {
  private_home home;
  make_folder(home.dir / "home");
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/a/x.epub", "keeper x");
  write_file(lib + "/b/x.pdf", "x as pdf");
  write_file(lib + "/c/x.txt", "x as text");
  write_file(lib + "/红楼梦 (脂评本).mobi", "keeper 红楼梦");
  write_file(lib + "/下载/红楼梦 (脂评本).txt", "红楼梦 as text");
  write_file(lib + "/100% sure.epub", "keeper 100%");
  write_file(lib + "/100% sure.azw3", "100% as azw3");
  ASSERT_EQ(chmod((lib + "/100% sure.azw3").c_str(), 0444), 0);
  const auto before = snapshot(lib);
  const std::vector<std::string> gone = {lib + "/100% sure.azw3", lib + "/b/x.pdf", lib + "/c/x.txt",
                                         lib + "/下载/红楼梦 (脂评本).txt"};

  const auto result = run_program(epub_first_exe, {.env = home.env(), .args = {"--trash", lib}});
  EXPECT_EQ(result.status, 0);
  std::string lines;
  for (const std::string& path : gone) lines += "移到回收站:" + path + "\n";
  EXPECT_EQ(result.out, lines);
  EXPECT_EQ(result.err, "已移到回收站 4 个文件，共 46 B\n");
  auto kept = before;
  for (const std::string& path : gone) kept.erase(path);
  EXPECT_EQ(snapshot(lib), kept);

  // Each one is in the home trash, with where it came from; putting them
  // back gives the tree as it was.
  const auto items = trash_contents(home.trash);
  EXPECT_EQ(items.size(), gone.size());
  for (const trashed_file& item : items) {
    EXPECT_NE(std::find(gone.begin(), gone.end(), item.original), gone.end()) << item.original;
    EXPECT_TRUE(escaped_for_the_trash(item.path_line)) << item.path_line;
    restore(item);
  }
  EXPECT_EQ(snapshot(lib), before);
}

TEST(CommandLine, AFileThatCannotGoToATrashStaysWithItsLineAndStatusOne) {
  // A home whose trash cannot be made: where it would be is below a file.
  temp_dir dir;
  const std::string lib = dir / "lib";
  write_file(lib + "/x.epub");
  write_file(lib + "/x.pdf");
  write_file(lib + "/y.mobi");
  write_file(lib + "/y.txt");
  write_file(dir / "home/not a folder");
  const auto before = snapshot(lib);
  const auto result = run_program(
      epub_first_exe,
      {.env = {"HOME=" + dir / "home", "XDG_DATA_HOME=" + dir / "home/not a folder/data"}, .args = {"-t", lib}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // With what the system said.
  EXPECT_EQ(result.err, "无法移到回收站（Not a directory）:" + lib + "/x.pdf\n无法移到回收站（Not a directory）:" +
                            lib + "/y.txt\n已移到回收站 0 个文件，共 0 B\n另有 2 个文件留在原处：移不进回收站 2 个\n");
  EXPECT_EQ(snapshot(lib), before);
}

TEST(CommandLine, OnAVolumeWithoutAUsableTrashTheFilesStay) {
  // /dev/shm is memory the system keeps for itself: GIO makes no trash there.
  private_home home;
  make_folder(home.dir / "home");
  struct stat home_volume, shm_volume;
  ASSERT_EQ(stat(home.dir.path().c_str(), &home_volume), 0);
  if (stat("/dev/shm", &shm_volume) != 0 || shm_volume.st_dev == home_volume.st_dev) {
    GTEST_SKIP() << "no /dev/shm on a volume of its own";
  }
  const std::string lib = "/dev/shm/bookcull-test-" + std::to_string(getpid());
  write_file(lib + "/x.epub");
  write_file(lib + "/x.pdf");
  const auto result = run_program(epub_first_exe, {.env = home.env(), .args = {"--trash", lib}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("无法移到回收站（") &&
              result.err.find("）:" + lib + "/x.pdf\n") != std::string::npos)
      << result.err;
  EXPECT_TRUE(path_exists(lib + "/x.pdf"));
  fs::remove_all(lib);
  EXPECT_FALSE(path_exists("/dev/shm/.Trash-" + std::to_string(getuid())));
}

// A file on a volume other than the home trash's goes to that volume's own
// trash, at its top: .Trash/<uid> when .Trash is a real folder with the
// sticky bit, .Trash-<uid> otherwise; its Path= relative to the top. The
// volume is an ext4 image mounted in a mount namespace of the run's own.
TEST(CommandLine, AFileOnAnotherVolumeGoesToThatVolumesTrash) {
  if (getuid() != 0 || std::system("unshare -m true 2>/dev/null && command -v mkfs.ext4 >/dev/null") != 0) {
    GTEST_SKIP() << "needs root, unshare and mkfs.ext4";
  }
  const std::string uid = std::to_string(getuid());
  const struct {
    const char* what;
    void (*make)(const std::string& top);
    std::string trash;  // relative to the top
  } cases[] = {
      {"no .Trash", [](const std::string&) {}, ".Trash-" + uid},
      {"a shared .Trash with the sticky bit",
       [](const std::string& top) {
         make_folder(top + "/.Trash");
         ASSERT_EQ(chmod((top + "/.Trash").c_str(), 01777), 0);
       },
       ".Trash/" + uid},
      {"a .Trash without the sticky bit",
       [](const std::string& top) {
         make_folder(top + "/.Trash");
         ASSERT_EQ(chmod((top + "/.Trash").c_str(), 0777), 0);
       },
       ".Trash-" + uid},
      {"a .Trash that is a link",
       [](const std::string& top) {
         make_folder(top + "/elsewhere");
         ASSERT_EQ(chmod((top + "/elsewhere").c_str(), 01777), 0);
         make_symlink("elsewhere", top + "/.Trash");
       },
       ".Trash-" + uid},
  };
  for (const auto& c : cases) {
    private_home home;
    make_folder(home.dir / "home");
    temp_dir dir;
    const std::string top = dir / "volume";
    write_file(top + "/lib/a/x 100%.epub", "keeper");
    write_file(top + "/lib/b/x 100%.pdf", "the pdf");
    c.make(top);
    const std::string image = dir / "volume.img";
    ASSERT_EQ(std::system(("mkfs.ext4 -q -d '" + top + "' '" + image + "' 4M >/dev/null 2>&1").c_str()), 0);
    make_folder(dir / "mounted");
    make_folder(dir / "after");
    // The run, then a copy of the volume as the run left it.
    const auto result =
        run_program(epub_first_exe, {.env = home.env(),
                                     .launcher = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                                  "mount -o loop \"$1\" \"$2\" || exit 99; \"$0\" --trash \"$2/lib\"; "
                                                  "s=$?; cp -a \"$2/.\" \"$3\"; exit $s"},
                                     .args = {image, dir / "mounted", dir / "after"}});
    if (result.status == 99) GTEST_SKIP() << "no loop device";
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, "移到回收站:" + dir / "mounted/lib/b/x 100%.pdf\n") << c.what;
    const std::string after = dir / "after";
    EXPECT_FALSE(path_exists(after + "/lib/b/x 100%.pdf")) << c.what;
    EXPECT_TRUE(trash_contents(home.trash).empty()) << c.what << ": nothing in the home trash";
    const auto items = trash_contents(after + "/" + c.trash, after);
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0].path_line, "lib/b/x%20100%25.pdf") << c.what;
    restore(items[0]);
    EXPECT_EQ(read_file(after + "/lib/b/x 100%.pdf"), "the pdf") << c.what;
    EXPECT_EQ(read_file(after + "/lib/a/x 100%.epub"), "keeper") << c.what;
  }
}

// The libraries a run loads, from the dynamic loader's own record.
std::string loaded_libraries(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  temp_dir record;
  std::vector<std::string> settings = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + record / "ld"};
  settings.insert(settings.end(), env.begin(), env.end());
  const auto result = run_program(epub_first_exe, {.env = settings, .args = args});
  EXPECT_NE(result.status, -1);
  std::string all;
  for (const auto& file : fs::directory_iterator(record.path())) all += read_file(file.path().string());
  EXPECT_NE(all, "") << "the loader recorded nothing";
  return all;
}

// The trash is the program's own: no run loads GIO or a module for it, and
// none loads the toolkit without a display.
TEST(CommandLine, NoRunLoadsALibraryForTheTrash) {
  private_home home;
  make_folder(home.dir / "home");
  for (const bool trash : {false, true}) {
    temp_dir dir;
    write_file(dir / "lib/x.epub");
    write_file(dir / "lib/x.pdf");
    std::vector<std::string> args = {"--no-open", dir / "lib"};
    if (trash) args.insert(args.begin(), "--trash");
    const std::string loaded = loaded_libraries(args, home.env());
    EXPECT_EQ(loaded.find("bookcull-trash"), std::string::npos) << trash;
    EXPECT_EQ(loaded.find("libgio-2.0"), std::string::npos) << trash;
    EXPECT_EQ(loaded.find("libgtk"), std::string::npos) << trash;
    EXPECT_EQ(path_exists(dir / "lib/x.pdf"), false);
    EXPECT_EQ(trash_contents(home.trash).size(), trash ? 1u : 0u);
  }
}

}  // namespace
}  // namespace bookcull

namespace bookcull {
namespace {

// A downloads folder cleaned against a kept library, in every mode: the
// library stays byte for byte, every copy outside of a book it holds goes
// (or would go), in any format.
TEST(CommandLine, AKeptLibraryStaysByteForByteInEveryMode) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* gone;  // the start of the line of each file that goes
  } modes[] = {
      {"delete", {}, "删除:"},
      {"trash", {"--trash"}, "移到回收站:"},
      {"preview", {"-n"}, "将删除:"},
  };
  for (const auto& mode : modes) {
    private_home home;
    make_folder(home.dir / "home");
    temp_dir dir;
    const std::string lib = dir / "书库", dl = dir / "下载";
    write_file(lib + "/小说/红楼梦.epub", "the library's");
    write_file(lib + "/小说/红楼梦.txt", "the library's text");
    write_file(lib + "/Dune.pdf", "the library's Dune");
    write_file(dl + "/红楼梦.mobi");
    write_file(dl + "/a/红楼梦.epub");
    write_file(dl + "/Dune.epub");
    write_file(dl + "/x.epub");
    write_file(dl + "/x.pdf");
    const auto library_before = snapshot(lib);
    std::vector<std::string> args = mode.options;
    args.insert(args.end(), {"--no-open", "--keep", lib, dl});
    const auto result = run_program(epub_first_exe, {.env = home.env(), .args = args});
    EXPECT_EQ(result.status, 0) << mode.what << result.err;
    const std::string gone = mode.gone;
    std::string expected;
    if (std::string(mode.what) == "preview") expected += "保留:" + lib + "/Dune.pdf\n";
    expected += gone + dl + "/Dune.epub\n";
    if (std::string(mode.what) == "preview") expected += "保留:" + dir / "下载/x.epub\n";
    expected += gone + dl + "/x.pdf\n";
    if (std::string(mode.what) == "preview") expected += "保留:" + lib + "/小说/红楼梦.epub\n";
    expected += gone + dl + "/a/红楼梦.epub\n" + gone + dl + "/红楼梦.mobi\n";
    EXPECT_EQ(result.out, expected) << mode.what;
    EXPECT_EQ(snapshot(lib), library_before) << mode.what;
    EXPECT_EQ(path_exists(dl + "/a/红楼梦.epub"), std::string(mode.what) == "preview") << mode.what;
    EXPECT_TRUE(path_exists(dl + "/x.epub")) << mode.what;
  }
}

}  // namespace
}  // namespace bookcull
