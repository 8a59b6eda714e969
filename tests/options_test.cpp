#include "options.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "command_line.h"
#include "fake_platform.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

std::string shown(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += "[" + arg + "]";
  return out;
}

TEST(ParseOptions, EachOptionCombinationsAndTheFolder) {
  const struct {
    std::vector<std::string> args;
    std::string on;  // the options taken: n(dry run), t(rash), b(ooks only), o (no open)
    std::vector<std::string> folders;
  } cases[] = {
      {{}, "", {}},
      {{"-n"}, "n", {}},
      {{"--dry-run"}, "n", {}},
      {{"-t"}, "t", {}},
      {{"--trash"}, "t", {}},
      {{"-b"}, "b", {}},
      {{"--books-only"}, "b", {}},
      {{"--no-open"}, "o", {}},
      {{"-nt"}, "nt", {}},
      {{"-tbn", "lib"}, "ntb", {"lib"}},
      {{"-n", "-n", "--dry-run"}, "n", {}},
      {{"lib"}, "", {"lib"}},
      // Options after the folder are options still.
      {{"~/书库", "-n", "--no-open"}, "no", {"~/书库"}},
      // "--" ends the options: what follows is the folder, dashes and all.
      {{"--", "-n"}, "", {"-n"}},
      {{"-t", "--", "--help"}, "t", {"--help"}},
      {{"--", "--"}, "", {"--"}},
      {{"-b", "--"}, "b", {}},
      {{"-"}, "", {"-"}},
      {{"my books/"}, "", {"my books/"}},
      // Several folders, in the order given, a folder given twice too.
      {{"a", "b"}, "", {"a", "b"}},
      {{"a", "-n", "b", "c"}, "n", {"a", "b", "c"}},
      {{"--", "a", "b"}, "", {"a", "b"}},
      {{"lib", "--", "-n"}, "", {"lib", "-n"}},
      {{"lib", "lib"}, "", {"lib", "lib"}},
  };
  for (const auto& c : cases) {
    const parsed_command_line parsed = parse_options(c.args);
    ASSERT_EQ(parsed.kind, command_kind::run) << shown(c.args) << parsed.problem;
    const auto on = [&](char letter) { return c.on.find(letter) != std::string::npos; };
    EXPECT_EQ(parsed.chosen.dry_run, on('n')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.trash, on('t')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.books_only, on('b')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.no_open, on('o')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.folders, c.folders) << shown(c.args);
  }
}

TEST(ParseOptions, HelpAndVersionWinUnlessAMistakeCameFirst) {
  const struct {
    std::vector<std::string> args;
    command_kind kind;
  } cases[] = {
      {{"-h"}, command_kind::help},
      {{"--help"}, command_kind::help},
      {{"-V"}, command_kind::version},
      {{"--version"}, command_kind::version},
      {{"-nh"}, command_kind::help},
      {{"lib", "-V"}, command_kind::version},
      {{"-V", "--help"}, command_kind::version},
      {{"--help", "-V"}, command_kind::help},
      {{"--help", "--bogus"}, command_kind::help},
      {{"a", "b", "--help"}, command_kind::help},  // too many folders, but help was asked for
      {{"", "--version"}, command_kind::version},
      {{"--bogus", "--help"}, command_kind::usage_error},
      {{"-yh"}, command_kind::usage_error},
      {{"--", "--help"}, command_kind::run},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_options(c.args).kind, c.kind) << shown(c.args);
}

TEST(ParseOptions, UsageErrorsNameTheProblem) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the problem must show
  } cases[] = {
      {{"--bogus"}, "“--bogus”"},
      {{"-y"}, "“-y”"},
      {{"-ny"}, "“-y”"},
      {{"-N"}, "“-N”"},
      {{"--DRY-RUN"}, "“--DRY-RUN”"},
      {{"--dry"}, "“--dry”"},  // long options only by their full names
      {{"---"}, "“---”"},
      {{"-n红"}, "“-红”"},      // the whole character
      {{"--no-open=yes"}, "“--no-open”"},
      {{"--trash="}, "“--trash”"},
      {{"--help=me"}, "“--help”"},
      {{""}, "空"},
      {{"lib", ""}, "空"},
      {{"--a\nb"}, "“--a\\x0ab”"},  // nothing in an argument can break the line or drive the terminal
      {{"-\x1b"}, "“-\\x1b”"},
  };
  for (const auto& c : cases) {
    const parsed_command_line parsed = parse_options(c.args);
    ASSERT_EQ(parsed.kind, command_kind::usage_error) << shown(c.args);
    EXPECT_NE(parsed.problem.find(c.named), std::string::npos) << shown(c.args) << ": " << parsed.problem;
    EXPECT_EQ(parsed.problem.find('\n'), std::string::npos) << shown(c.args);
  }
}

TEST(ProgramName, IsTheLastPartOfTheStartingPath) {
  const struct {
    std::string argv0;
    std::string name;
  } cases[] = {
      {"/usr/bin/bookcull-epub-first", "bookcull-epub-first"},
      {"bookcull-mobi-first", "bookcull-mobi-first"},
      {"./build/linux/epub-first/bookcull", "bookcull"},
      {"C:\\Tools\\bookcull\\epub-first\\bookcull.exe", "bookcull.exe"},
      {"Z:/tmp/mobi-first/bookcull.exe", "bookcull.exe"},
      {"", "bookcull"},
      {"/usr/bin/", "bookcull"},
  };
  for (const auto& c : cases) EXPECT_EQ(program_name(c.argv0), c.name) << c.argv0;
}

TEST(RunCommandLine, AUsageErrorIsOneLineOnStandardErrorAndNothingElseHappens) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"-y", "/lib"}, {"--trash=yes", "/lib"}, {""}}) {
    fake_platform os;
    os.answer = "/lib";
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf");
    std::vector<std::string> arguments = {"/usr/bin/bookcull-epub-first"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    EXPECT_EQ(run_command_line(os, arguments, epub_first_formats), 2) << shown(args);
    ASSERT_EQ(os.errors.size(), 1u) << shown(args);
    const std::string& line = os.errors.front();
    EXPECT_TRUE(line.starts_with("bookcull-epub-first: ")) << line;
    EXPECT_TRUE(line.ends_with("用法见 “bookcull-epub-first --help”。")) << line;
    EXPECT_EQ(line, usage_error_line("bookcull-epub-first", parse_options(args).problem));
    // Not asked, not listed, nothing removed, printed or opened.
    EXPECT_EQ(os.events, lines{"error " + line}) << shown(args);
  }
}

TEST(RunCommandLine, HelpAndVersionGoToStandardOutputAndNothingElseHappens) {
  const struct {
    const format_table* table;
    std::string program;
    std::string version;
  } builds[] = {
      {&epub_first_formats, "bookcull-epub-first", "bookcull " BOOKCULL_VERSION " (EPUB 优先)"},
      {&mobi_first_formats, "bookcull-mobi-first", "bookcull " BOOKCULL_VERSION " (MOBI 优先)"},
  };
  for (const auto& build : builds) {
    for (const std::string option : {"-h", "--help", "-V", "--version"}) {
      fake_platform os;
      os.answer = "/lib";
      os.add_file("/lib/x.epub");
      os.add_file("/lib/x.pdf");
      EXPECT_EQ(run_command_line(os, {"/usr/bin/" + build.program, option, "/lib"}, *build.table), 0);
      const bool version = option == "-V" || option == "--version";
      EXPECT_EQ(os.printed, version ? lines{build.version} : help_lines(build.program, *build.table)) << option;
      EXPECT_EQ(os.events.size(), os.printed.size()) << "nothing but the lines";
      EXPECT_TRUE(os.exists("/lib/x.pdf"));
    }
  }
}

TEST(HelpLines, NameEveryOptionAndEndWithTheExample) {
  const lines help = help_lines("bookcull-epub-first", epub_first_formats);
  ASSERT_GE(help.size(), 3u);
  EXPECT_EQ(help.front(), "用法: bookcull-epub-first [选项]... [目录]...");
  EXPECT_EQ(help[help.size() - 2], "  bookcull-epub-first -n ~/书库");
  EXPECT_EQ(help.back(), "  bookcull-epub-first ~/书库");
  for (const std::string option :
       {"  -n, --dry-run  ", "  -t, --trash  ", "  -b, --books-only  ", "      --no-open  ", "  -h, --help  ",
        "  -V, --version  "}) {
    EXPECT_EQ(std::count_if(help.begin(), help.end(), [&](const std::string& line) { return line.starts_with(option); }),
              1)
        << option;
  }
  // The build's own table, in its order.
  const auto names = [](const lines& text, const std::string& formats) {
    return std::any_of(text.begin(), text.end(),
                       [&](const std::string& line) { return line.find(formats) != std::string::npos; });
  };
  EXPECT_TRUE(names(help, "epub、mobi、azw3、pdf、doc、chm、html、txt"));
  EXPECT_TRUE(names(help_lines("bookcull-mobi-first", mobi_first_formats), "mobi、epub、azw3、pdf、doc、chm、html、txt"));
  EXPECT_EQ(help_lines("bookcull.exe", epub_first_formats).front(), "用法: bookcull.exe [选项]... [目录]...");
}

}  // namespace
}  // namespace bookcull
