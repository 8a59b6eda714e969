/*
 * Checks the command line from parsing to what a run prints. parse_options turns the arguments
 * into a kind (run, help, version or usage_error), the chosen options and folders, or a one-line
 * problem. It works under POSIX rules by default and under Windows rules on request, and it takes
 * a format table that decides the order -p completes. run_command_line is driven through
 * fake_platform, whose recorded errors, printed lines and events show that help, version and usage
 * errors do nothing else. The help text from help_lines is checked for its lines, its alignment
 * and its Chinese punctuation.
 */
#include "options.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "command_line.h"
#include "fake_platform.h"
#include "messages.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

// Brackets each argument so that empty or spaced ones show in a failure, e.g. {"", "a b"} gives
// "[][a b]".
std::string shown(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += "[" + arg + "]";
  return out;
}

// Only the six flag letters are checked, so the 'i' in "-sci" does not show up in the expected
// "sc". Letter order in on does not matter: "-tbn" expects "ntb". A trailing "--", as in "-b --",
// adds no folder.
TEST(ParseOptions, EachOptionCombinationsAndTheFolder) {
  const struct {
    std::vector<std::string> args;
    std::string on;  // the options taken: n(dry run), t(rash), b(ooks only), o (no open), c(ontent), s(imilar)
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
      {{"-c"}, "c", {}},
      {{"--content"}, "c", {}},
      {{"-cnb", "lib"}, "cnb", {"lib"}},
      {{"-s"}, "s", {}},
      {{"--similar"}, "s", {}},
      {{"-sci", "lib"}, "sc", {"lib"}},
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
    // ASSERT returns from the whole test, so a case that does not parse as a run stops the cases
    // after it. The problem text is appended to show why.
    ASSERT_EQ(parsed.kind, command_kind::run) << shown(c.args) << parsed.problem;
    // Looks up whether a letter is in the case's on string, wherever it stands.
    const auto on = [&](char letter) { return c.on.find(letter) != std::string::npos; };
    EXPECT_EQ(parsed.chosen.dry_run, on('n')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.trash, on('t')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.books_only, on('b')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.no_open, on('o')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.content, on('c')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.similar, on('s')) << shown(c.args);
    EXPECT_EQ(parsed.chosen.folders, c.folders) << shown(c.args);
  }
}

// Of help and version, the first one given wins ("-V --help" is version). A usage error wins only
// when it comes before them: "--bogus --help" is an error, but "--help --bogus" is help. After
// "--", "--help" is a folder and the kind is run.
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

// Shows how each problem names the offending argument. In a bundle only the unknown letter is
// named ("-ny" gives "-y"). A multi-byte letter is named whole. "--opt=value" is named without its
// value. Control characters appear as two-digit hex escapes, e.g. "\n" as "\x0a".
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
      {{"-n红"}, "“-红”"},  // the whole character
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
    // The problem must be a single line, since it is printed as one.
    EXPECT_EQ(parsed.problem.find('\n'), std::string::npos) << shown(c.args);
  }
}

// The options that take a value, -i and --json: what each reading gives,
// or the usage error it is (with what the problem must show).
TEST(ParseOptions, ValuesRepeatsMissingValuesAndConflicts) {
  // A case with an empty problem must parse as a run with exactly these values. Empty keep,
  // exclude, prefer and on mean "not given".
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> keep, exclude;
    // The prefer string stays empty when no -p is given, since the loop below joins nothing.
    std::string prefer;  // the table's order, lower-case forms joined by ','
    std::string on;      // i(nteractive), j(son)
    std::vector<std::string> folders;
    std::string problem;  // when not empty: the usage error shows this
  } cases[] = {
      {{"-k", "lib", "dl"}, {"lib"}, {}, "", "", {"dl"}, ""},
      {{"--keep", "lib", "dl"}, {"lib"}, {}, "", "", {"dl"}, ""},
      {{"--keep=lib", "dl"}, {"lib"}, {}, "", "", {"dl"}, ""},
      {{"-nk", "lib"}, {"lib"}, {}, "", "", {}, ""},
      {{"--keep=-n", "dl"}, {"-n"}, {}, "", "", {"dl"}, ""},  // a value that starts with '-', said so
      {{"-k", "a", "-k", "b", "--keep=c"}, {"a", "b", "c"}, {}, "", "", {}, ""},
      {{"-x", ".git", "-x", "*.opf", "--exclude=cover.jpg", "-x", "[a]"},
       {},
       {".git", "*.opf", "cover.jpg", "[a]"},
       "",
       "",
       {},
       ""},
      {{"--exclude=--help"}, {}, {"--help"}, "", "", {}, ""},
      {{"-p", "pdf,epub"}, {}, {}, "pdf,epub,mobi,azw3,doc,chm,html,txt", "", {}, ""},
      {{"--prefer=txt"}, {}, {}, "txt,epub,mobi,azw3,pdf,doc,chm,html", "", {}, ""},
      {{"-p", "txt,html,chm,doc,pdf,azw3,mobi,epub"}, {}, {}, "txt,html,chm,doc,pdf,azw3,mobi,epub", "", {}, ""},
      {{"-i"}, {}, {}, "", "i", {}, ""},
      {{"--interactive", "--json", "-t"}, {}, {}, "", "ij", {}, ""},
      {{"--json", "-n"}, {}, {}, "", "j", {}, ""},
      // Missing values.
      {{"-k"}, {}, {}, "", "", {}, "“-k” 后面缺少参数"},
      {{"dl", "--keep"}, {}, {}, "", "", {}, "“--keep” 后面缺少参数"},
      {{"-nx"}, {}, {}, "", "", {}, "“-x” 后面缺少参数"},
      {{"--prefer"}, {}, {}, "", "", {}, "“--prefer” 后面缺少参数"},
      {{"-k", ""}, {}, {}, "", "", {}, "“--keep” 给出的目录是空的"},
      {{"--exclude="}, {}, {}, "", "", {}, "“--exclude” 给出的模式是空的"},
      // Formats: only the table's, each once, in lower case.
      {{"-p", ""}, {}, {}, "", "", {}, "格式 “”"},
      {{"-p", "pdf,"}, {}, {}, "", "", {}, "格式 “”"},
      {{"-p", "PDF"}, {}, {}, "", "", {}, "格式 “PDF”"},
      {{"-p", "docx"}, {}, {}, "", "", {}, "格式 “docx”"},
      {{"-p", "pdf, epub"}, {}, {}, "", "", {}, "格式 “ epub”"},
      {{"-p", "pdf,epub,pdf"}, {}, {}, "", "", {}, "“pdf” 给了两次"},
      {{"-p", "pdf", "-p", "epub"}, {}, {}, "", "", {}, "“--prefer” 只能给一次"},
      // Conflicts.
      {{"-i", "-n"}, {}, {}, "", "", {}, "“-i” 和 “-n”"},
      {{"--dry-run", "--interactive"}, {}, {}, "", "", {}, "“-i” 和 “-n”"},
      // Help still wins over what comes after it, but not over a value.
      {{"--keep=--help"}, {"--help"}, {}, "", "", {}, ""},
      {{"--json=yes"}, {}, {}, "", "", {}, "“--json” 不带参数"},
      {{"--interactive=y"}, {}, {}, "", "", {}, "“--interactive” 不带参数"},
  };
  for (const auto& c : cases) {
    // epub_first_formats fixes how -p is completed: "-p pdf,epub" gives pdf,epub and then the rest
    // in that table's order, mobi,azw3,doc,chm,html,txt.
    const parsed_command_line parsed = parse_options(c.args, epub_first_formats);
    // Error cases only check that the expected text is contained, so the same check covers both
    // the short and the long spelling. A missing value is named as written ("-nx" names "-x"),
    // while an empty keep value is named by its long form "--keep".
    if (!c.problem.empty()) {
      ASSERT_EQ(parsed.kind, command_kind::usage_error) << shown(c.args);
      EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << shown(c.args) << ": " << parsed.problem;
      continue;
    }
    ASSERT_EQ(parsed.kind, command_kind::run) << shown(c.args) << parsed.problem;
    EXPECT_EQ(parsed.chosen.keep, c.keep) << shown(c.args);
    EXPECT_EQ(parsed.chosen.exclude, c.exclude) << shown(c.args);
    EXPECT_EQ(parsed.chosen.folders, c.folders) << shown(c.args);
    EXPECT_EQ(parsed.chosen.interactive, c.on.find('i') != std::string::npos) << shown(c.args);
    EXPECT_EQ(parsed.chosen.json, c.on.find('j') != std::string::npos) << shown(c.args);
    // Rebuilds the preference as lower-case names joined by commas, for comparison with the case's
    // prefer string.
    std::string order;
    if (parsed.chosen.prefer) {
      for (const format_row& row : *parsed.chosen.prefer) {
        if (!order.empty()) order += ',';
        order += row.lower;
      }
    }
    EXPECT_EQ(order, c.prefer) << shown(c.args);
  }
}

// A value that looks like an option is a mistake, not a value: "-x -n F"
// would otherwise turn a preview into a real run. A value-taking letter
// ends its bundle, and its value is the next argument.
TEST(ParseOptions, AValueThatLooksLikeAnOptionIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::string problem;  // what the usage error shows
  } cases[] = {
      {{"-x", "-n", "lib"}, "“-n”"},
      {{"-k", "-n", "lib"}, "“-n”"},
      {{"-p", "-n", "lib"}, "“-n”"},
      {{"--exclude", "-n", "lib"}, "“--exclude=-n”"},
      {{"--keep", "--dry-run", "lib"}, "“--keep=--dry-run”"},
      {{"-x", "--", "lib"}, "“--”"},
      {{"-k", "-", "lib"}, "“-”"},
      {{"-x", "--help"}, "“--help”"},  // not help either: the value is missing
      // Bundled: the value-taking letter last, its value the next argument.
      {{"-kn", "K", "lib"}, "-k 的值须作为下一个参数给出"},
      {{"-kK", "lib"}, "-k 的值须作为下一个参数给出"},
      {{"-xnt", "lib"}, "-x 的值须作为下一个参数给出"},
      {{"-npdf", "lib"}, "-p 的值须作为下一个参数给出"},
      {{"-nkx", "K", "lib"}, "-k 的值须作为下一个参数给出"},
  };
  // Each refusal must be a usage error that contains the expected text and stays on one line.
  for (const auto& c : cases) {
    const parsed_command_line parsed = parse_options(c.args);
    ASSERT_EQ(parsed.kind, command_kind::usage_error) << shown(c.args);
    EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << shown(c.args) << ": " << parsed.problem;
    EXPECT_EQ(parsed.problem.find('\n'), std::string::npos) << shown(c.args);
  }
  // The ways that remain: the value-taking letter last, or the long form.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> keep, exclude;
  } fine[] = {
      {{"-nk", "K", "lib"}, {"K"}, {}},      {{"-ntx", "*.opf", "lib"}, {}, {"*.opf"}},
      {{"--exclude=-n", "lib"}, {}, {"-n"}}, {{"--keep=-K", "lib"}, {"-K"}, {}},
      {{"-x", "a-n", "lib"}, {}, {"a-n"}},
  };
  // In each fine case "lib" must remain the only folder, so the value was not taken from it.
  for (const auto& c : fine) {
    const parsed_command_line parsed = parse_options(c.args);
    ASSERT_EQ(parsed.kind, command_kind::run) << shown(c.args) << parsed.problem;
    EXPECT_EQ(parsed.chosen.keep, c.keep) << shown(c.args);
    EXPECT_EQ(parsed.chosen.exclude, c.exclude) << shown(c.args);
    EXPECT_EQ(parsed.chosen.folders, std::vector<std::string>{"lib"}) << shown(c.args);
  }
}

// -x names a name, not a path; on Windows '\' is a separator too, and
// no escape.
TEST(ParseOptions, APatternWithASeparatorIsAUsageError) {
  const struct {
    std::string pattern;
    bool on_linux, on_windows;  // whether it is taken
  } cases[] = {
      {"*.opf", true, true}, {"\\*.epub", true, false}, {"[[]", true, true},   {"a/b", false, false},
      {"/", false, false},   {"b/", false, false},      {"a\\b", true, false},
  };
  for (const auto& c : cases) {
    // Each pattern is tried under both rule sets, and the expected outcome is picked per set.
    for (const auto rules : {command_line_rules::posix, command_line_rules::windows}) {
      const bool windows = rules == command_line_rules::windows;
      // The "=" form passes the pattern as the value even when it begins with '-'.
      const parsed_command_line parsed = parse_options({"--exclude=" + c.pattern, "lib"}, epub_first_formats, rules);
      if (windows ? c.on_windows : c.on_linux) {
        ASSERT_EQ(parsed.kind, command_kind::run) << c.pattern << windows << parsed.problem;
        EXPECT_EQ(parsed.chosen.exclude, std::vector<std::string>{c.pattern});
      } else {
        ASSERT_EQ(parsed.kind, command_kind::usage_error) << c.pattern << windows;
        // The refusal quotes the pattern in full-width quotes and says it is not a path.
        EXPECT_NE(parsed.problem.find("“" + c.pattern + "”"), std::string::npos) << parsed.problem;
        EXPECT_NE(parsed.problem.find("不是路径"), std::string::npos) << parsed.problem;
      }
    }
  }
}

// A Windows user's switches and quotes: "/n" would be the folder "\n" and
// the run a real one; on Linux "/n" is a folder like any other.
TEST(ParseOptions, WindowsSwitchesAndQuotesAreRefusedOnWindowsOnly) {
  const struct {
    std::vector<std::string> args;
    command_kind on_windows;
    std::string problem;  // on Windows: what the usage error shows
  } cases[] = {
      {{"/n", "D:\\books"}, command_kind::usage_error, "应写作 “-n”"},
      {{"D:\\books", "/t"}, command_kind::usage_error, "应写作 “-t”"},
      {{"/N", "D:\\books"}, command_kind::usage_error, "应写作 “-n”"},
      {{"/nt", "D:\\books"}, command_kind::usage_error, "应写作 “-nt”"},
      {{"/v"}, command_kind::usage_error, "应写作 “-V”"},
      {{"/q", "D:\\books"}, command_kind::usage_error, "“/q” 不是选项"},
      {{"-k", "/n", "D:\\books"}, command_kind::usage_error, "应写作 “-n”"},
      {{"/?"}, command_kind::help, ""},
      {{"D:\\books", "/?"}, command_kind::help, ""},
      {{"--bogus", "/?"}, command_kind::usage_error, "“--bogus”"},
      // The quote case: -k "C:\My Books\" "C:\My DL\" as the C runtime hands it over.
      {{"-k", "C:\\My Books\" C:\\My DL\""}, command_kind::usage_error, "双引号"},
      {{"-n", "D:\\My Books\""}, command_kind::usage_error, "双引号"},
      {{"--", "D:\\x\""}, command_kind::usage_error, "双引号"},
      {{"--exclude=a\"b", "D:\\books"}, command_kind::usage_error, "双引号"},
      // Not switches: a folder after "--", longer names, a drive-relative path.
      {{"--", "/n"}, command_kind::run, ""},
      {{"/books"}, command_kind::run, ""},
      {{"/n1"}, command_kind::run, ""},
      {{"/"}, command_kind::run, ""},
      {{"\\n"}, command_kind::run, ""},
  };
  for (const auto& c : cases) {
    // Under the default POSIX rules every case is an ordinary run. "--bogus" is the exception,
    // which is why it is skipped below.
    const parsed_command_line on_linux = parse_options(c.args);
    if (c.args.front() != "--bogus") {
      EXPECT_EQ(on_linux.kind, command_kind::run) << shown(c.args) << on_linux.problem;
    }
    const parsed_command_line on_windows = parse_options(c.args, epub_first_formats, command_line_rules::windows);
    ASSERT_EQ(on_windows.kind, c.on_windows) << shown(c.args) << on_windows.problem;
    // For cases with no expected problem, find of an empty string returns 0, so this check passes
    // for them.
    EXPECT_NE(on_windows.problem.find(c.problem), std::string::npos) << shown(c.args) << ": " << on_windows.problem;
    EXPECT_EQ(on_windows.problem.find('\n'), std::string::npos);
  }
}

// The rows named by -p come first in the order given, and the build's table then follows in its
// own order without them. For example, mobi_first with "epub" gives EPUB, then
// MOBI,AZW3,PDF,DOC,CHM,HTML,TXT.
TEST(ParseOptions, ThePreferenceListPutsItsRowsFirstThenTheBuildsInItsOrder) {
  const struct {
    const format_table* build;
    std::string list;
    std::string order;
  } cases[] = {
      {&epub_first_formats, "pdf", "PDF,EPUB,MOBI,AZW3,DOC,CHM,HTML,TXT"},
      {&mobi_first_formats, "pdf", "PDF,MOBI,EPUB,AZW3,DOC,CHM,HTML,TXT"},
      {&mobi_first_formats, "epub", "EPUB,MOBI,AZW3,PDF,DOC,CHM,HTML,TXT"},
      {&epub_first_formats, "mobi", "MOBI,EPUB,AZW3,PDF,DOC,CHM,HTML,TXT"},
      {&epub_first_formats, "epub,mobi,azw3,pdf,doc,chm,html,txt", "EPUB,MOBI,AZW3,PDF,DOC,CHM,HTML,TXT"},
  };
  for (const auto& c : cases) {
    const parsed_command_line parsed = parse_options({"-p", c.list}, *c.build);
    // prefer is set whenever -p parsed; the problem is printed if it is not.
    ASSERT_TRUE(parsed.chosen.prefer) << c.list << parsed.problem;
    std::string order;
    for (const format_row& row : *parsed.chosen.prefer) {
      if (!order.empty()) order += ',';
      order += row.upper;
    }
    EXPECT_EQ(order, c.order) << c.list;
  }
}

// Takes what follows the last '/' or '\', whatever the platform. If that is empty, as for "" or a
// trailing slash, it falls back to "bookcull".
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
  // The program name printed comes from the first argument's last component, so the line starts
  // "bookcull-epub-first: ".
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"-y", "/lib"}, {"--trash=yes", "/lib"}, {""}}) {
    fake_platform os;
    // The fake is set up with an answer and two files that a run could act on, so any step past
    // parsing would leave events.
    os.answer = "/lib";
    os.add_file("/lib/x.epub");
    os.add_file("/lib/x.pdf");
    std::vector<std::string> arguments = {"/usr/bin/bookcull-epub-first"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    // A usage error exits with 2.
    EXPECT_EQ(run_command_line(os, arguments, epub_first_formats), 2) << shown(args);
    ASSERT_EQ(os.errors.size(), 1u) << shown(args);
    const std::string& line = os.errors.front();
    EXPECT_TRUE(line.starts_with("bookcull-epub-first: ")) << line;
    EXPECT_TRUE(line.ends_with("用法见 “bookcull-epub-first --help”。")) << line;
    // run_command_line must produce exactly the line that usage_error_line makes from the program
    // name and the parsed problem.
    EXPECT_EQ(line, usage_error_line("bookcull-epub-first", parse_options(args).problem));
    // Not asked, not listed, nothing removed, printed or opened.
    EXPECT_EQ(os.events, lines{"error " + line}) << shown(args);
  }
}

// Each build has its own program name, format table and version line. BOOKCULL_VERSION is joined
// into the version line by string-literal concatenation.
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
      // "/lib" follows the option, yet help and version still exit 0 without running on it.
      EXPECT_EQ(run_command_line(os, {"/usr/bin/" + build.program, option, "/lib"}, *build.table), 0);
      const bool version = option == "-V" || option == "--version";
      EXPECT_EQ(os.printed, version ? lines{build.version} : help_lines(build.program, *build.table)) << option;
      // Every recorded event is one of the printed lines, so nothing was asked, listed or opened.
      EXPECT_EQ(os.events.size(), os.printed.size()) << "nothing but the lines";
      // x.pdf ranks below x.epub in both tables, so it is the file checked for having been left.
      EXPECT_TRUE(os.exists("/lib/x.pdf"));
    }
  }
}

TEST(HelpLines, NameEveryOptionAndEndWithTheExample) {
  const lines help = help_lines("bookcull-epub-first", epub_first_formats);
  // Needs three lines, since the first line and the last two are indexed below.
  ASSERT_GE(help.size(), 3u);
  EXPECT_EQ(help.front(), "用法：bookcull-epub-first [选项]... [目录]...");
  EXPECT_EQ(help[help.size() - 2], "  bookcull-epub-first -n ~/书库");
  EXPECT_EQ(help.back(), "  bookcull-epub-first ~/书库");
  // Each option line must appear exactly once. "--no-open" has no short form, so its line is
  // indented six spaces to line up with the others.
  for (const std::string option : {"  -n, --dry-run  ", "  -t, --trash  ", "  -b, --books-only  ", "      --no-open  ",
                                   "  -h, --help  ", "  -V, --version  "}) {
    EXPECT_EQ(
        std::count_if(help.begin(), help.end(), [&](const std::string& line) { return line.starts_with(option); }), 1)
        << option;
  }
  // The build's own table, in its order.
  const auto names = [](const lines& text, const std::string& formats) {
    return std::any_of(text.begin(), text.end(),
                       [&](const std::string& line) { return line.find(formats) != std::string::npos; });
  };
  EXPECT_TRUE(names(help, "epub、mobi、azw3、pdf、doc、chm、html、txt"));
  EXPECT_TRUE(
      names(help_lines("bookcull-mobi-first", mobi_first_formats), "mobi、epub、azw3、pdf、doc、chm、html、txt"));
  // The usage line uses the name as passed in, extension included.
  EXPECT_EQ(help_lines("bookcull.exe", epub_first_formats).front(), "用法：bookcull.exe [选项]... [目录]...");
}

// The help line of -c says, over its two lines, exactly what -c does.
TEST(HelpLines, ContentIsExplainedInFull) {
  const lines help = help_lines("bookcull", epub_first_formats);
  const auto at = std::find_if(help.begin(), help.end(),
                               [](const std::string& line) { return line.starts_with("  -c, --content  "); });
  ASSERT_NE(at, help.end());
  ASSERT_NE(at + 1, help.end());
  // Joins the -c line with its continuation, dropping the continuation's leading blanks.
  std::string said = *at + (at + 1)->substr((at + 1)->find_first_not_of(' '));
  // Removes the padding between "--content" and the description. 9 is the length of "--content",
  // so the erase starts just after it and ends where "也比较" begins.
  said.erase(said.find("--content") + 9, said.find("也比较") - said.find("--content") - 9);
  EXPECT_EQ(
      said,
      "  -c, --content也比较内容：内容完全相同的文件是同一本书（不论名字）；与保留的文件同格式而内容不同的文件保留");
}

// The help line of -s says what it does, and that it only lists.
TEST(HelpLines, SimilarIsExplainedInOneLine) {
  const lines help = help_lines("bookcull", epub_first_formats);
  const auto at = std::find_if(help.begin(), help.end(),
                               [](const std::string& line) { return line.starts_with("  -s, --similar  "); });
  ASSERT_NE(at, help.end());
  // Index 15 is just past "  -s, --similar" (2+2+1+1+9 characters); skipping the blanks from there
  // gives the description.
  EXPECT_EQ(at->substr(at->find_first_not_of(' ', 15)),
            "也找书名相同而文件名不同的书（据文件名和书内信息）；只列出，由你决定");
  // The -s description must start in the same column as the -c one.
  EXPECT_EQ(
      at->find("也找"),
      help[std::size_t(std::find_if(help.begin(), help.end(),
                                    [](const std::string& line) { return line.starts_with("  -c, --content  "); }) -
                       help.begin())]
          .find("也比较"))
      << "the descriptions start in one column";
}

// The help's exit-status lines name every case that ends a run with 1, as
// the read-me does.
TEST(Help, TheExitStatusLinesNameEveryCase) {
  // Concatenates the lines from the one starting "退出状态" up to the first empty line, so each case's
  // words may fall on any of them.
  std::string status_lines;
  bool in_status = false;
  for (const std::string& line : help_lines("bookcull", epub_first_formats)) {
    if (line.starts_with("退出状态")) in_status = true;
    if (in_status && line.empty()) break;
    if (in_status) status_lines += line;
  }
  const struct {
    const char* words;
    const char* case_;
  } cases[] = {
      {"0 正常", "a run, a cancel, a preview"},
      {"无法访问", "the chosen folder cannot be used"},
      {"拒绝", "the chosen folder is refused"},
      {"删除不了", "a file that could not be deleted"},
      {"移不进回收站", "a file that could not go to a trash"},
      {"要保留的文件有变", "a group left whole"},
      {"被替换", "a folder replaced during the run"},
      {"没有进入", "a way into a guarded folder passed over"},
      {"写出", "a line that could not be written"},
      {"中断", "an interrupt"},
      {"2 命令行有误", "a usage error"},
  };
  for (const auto& c : cases)
    EXPECT_NE(status_lines.find(c.words), std::string::npos) << c.case_ << "\n" << status_lines;
}

// The help and the usage errors are Chinese text and punctuated as such:
// full-width commas, semicolons, colons and brackets, never the ASCII ones
// beside them. Only the program's name leads a usage error with ASCII ": ".
TEST(Help, TheHelpAndTheUsageErrorsUseChinesePunctuation) {
  // Only these ASCII marks are flagged: comma, semicolon and colon each followed by a space, and
  // round brackets. A "," with no space after it is not caught.
  const auto ascii_punctuation = [](std::string_view text) {
    for (const std::string_view mark : {", ", "; ", ": ", "(", ")"}) {
      if (text.find(mark) != std::string_view::npos) return true;
    }
    return false;
  };
  // An option line's names ("-n, --dry-run") are the command line's own
  // text; its description starts after the first two blanks past them.
  const auto described = [](std::string_view line) {
    const std::size_t names = line.find_first_not_of(' ');
    if (names == std::string_view::npos || line[names] != '-') return line;
    const std::size_t gap = line.find("  ", names);
    return gap == std::string_view::npos ? std::string_view() : line.substr(gap);
  };
  // Both builds' help is checked, since the format list differs between them.
  for (const format_table* table : {&epub_first_formats, &mobi_first_formats}) {
    for (const std::string& line : help_lines("bookcull", *table)) {
      EXPECT_FALSE(ascii_punctuation(described(line))) << line;
    }
  }
  // Problems taken straight from messages, beside the ones produced by parsing below.
  std::vector<std::string> problems = {
      messages::kNoTerminal,
      messages::kept_overlaps("K", "lib"),
      messages::kept_unusable("K", messages::kMissing),
      messages::kept_too_large("/"),
  };
  const struct {
    std::vector<std::string> args;
    command_line_rules rules;
  } mistakes[] = {
      {{"--bogus"}, command_line_rules::posix},
      {{"--trash=yes"}, command_line_rules::posix},
      {{"-k"}, command_line_rules::posix},
      {{"-x", "-n", "lib"}, command_line_rules::posix},
      {{"-kn", "K", "lib"}, command_line_rules::posix},
      {{"-x", "a/b", "lib"}, command_line_rules::posix},
      {{"-p", "djvu", "lib"}, command_line_rules::posix},
      {{"-p", "pdf,pdf", "lib"}, command_line_rules::posix},
      {{"-i", "-n", "lib"}, command_line_rules::posix},
      {{""}, command_line_rules::posix},
      {{"/n", "D:\\books"}, command_line_rules::windows},
      {{"/q", "D:\\books"}, command_line_rules::windows},
      {{"-n", "D:\\My Books\""}, command_line_rules::windows},
  };
  // Each mistake must parse as a usage error, and its problem is added to those checked.
  for (const auto& mistake : mistakes) {
    const parsed_command_line parsed = parse_options(mistake.args, epub_first_formats, mistake.rules);
    ASSERT_EQ(parsed.kind, command_kind::usage_error) << shown(mistake.args);
    problems.push_back(parsed.problem);
  }
  for (const std::string& problem : problems) {
    const std::string line = usage_error_line("bookcull", problem);
    ASSERT_TRUE(line.starts_with("bookcull: ")) << line;
    // The text after the program's "bookcull: " prefix must use no ASCII punctuation.
    EXPECT_FALSE(ascii_punctuation(line.substr(std::string_view("bookcull: ").size()))) << line;
  }
}

}  // namespace
}  // namespace bookcull
