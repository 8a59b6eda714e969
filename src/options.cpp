#include "options.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "text.h"

#ifndef BOOKCULL_VERSION
#error "BOOKCULL_VERSION names the project's version (set by the build)"
#endif

namespace bookcull {
namespace {

// Switches: on when given.
struct option_name {
  char letter;  // '\0': no short form
  std::string_view name;
  bool run_options::*flag;  // nullptr: --help or --version
};

constexpr option_name kOptions[] = {
    {'n', "dry-run", &run_options::dry_run},
    {'t', "trash", &run_options::trash},
    {'b', "books-only", &run_options::books_only},
    {'\0', "no-open", &run_options::no_open},
    {'i', "interactive", &run_options::interactive},
    {'\0', "json", &run_options::json},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// Options that take a value, each given as often as wanted.
struct value_option {
  char letter;
  std::string_view name;
  std::vector<std::string> run_options::*values;  // nullptr: --prefer
};

constexpr value_option kValueOptions[] = {
    {'k', "keep", &run_options::keep},
    {'x', "exclude", &run_options::exclude},
    {'p', "prefer", nullptr},
};

// What the command line says so far, read one argument at a time.
struct reading {
  parsed_command_line parsed;
  bool empty_folder = false;
  std::vector<std::string> prefer_lists;
  const value_option* wanting = nullptr;  // an option whose value is the next argument
  std::string wanting_as;                 // ...as it was given ("-k", "--keep")
  bool done = false;                      // help, version or a usage error decided it

  void take(const option_name& option) {
    if (option.flag != nullptr) {
      parsed.chosen.*option.flag = true;
      return;
    }
    parsed.kind = option.letter == 'h' ? command_kind::help : command_kind::version;
    done = true;
  }

  void take(const value_option& option, const std::string& value) {
    (option.values == nullptr ? prefer_lists : parsed.chosen.*option.values).push_back(value);
  }

  void fail(std::string problem) {
    parsed.kind = command_kind::usage_error;
    parsed.problem = std::move(problem);
    done = true;
  }

  void folder(const std::string& given) {
    if (given.empty()) {
      empty_folder = true;
    } else {
      parsed.chosen.folders.push_back(given);
    }
  }

  // "--name" or "--name=value", without the leading "--".
  void long_option(std::string_view text) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    for (const option_name& option : kOptions) {
      if (option.name != name) continue;
      if (equals != std::string_view::npos) {
        fail("选项 “--" + printable(name) + "” 不带参数");
      } else {
        take(option);
      }
      return;
    }
    for (const value_option& option : kValueOptions) {
      if (option.name != name) continue;
      if (equals != std::string_view::npos) {
        take(option, std::string(text.substr(equals + 1)));
      } else {
        wanting = &option;
        wanting_as = "--" + std::string(name);
      }
      return;
    }
    fail("无法识别的选项 “--" + printable(text) + "”");
  }

  // "-abc" without the leading '-': one or more letters; a letter that
  // takes a value takes the rest, or the next argument.
  void short_options(std::string_view letters) {
    for (std::size_t at = 0; at < letters.size() && !done; ++at) {
      const option_name* found = nullptr;
      for (const option_name& option : kOptions) {
        if (option.letter != '\0' && option.letter == letters[at]) found = &option;
      }
      if (found != nullptr) {
        take(*found);
        continue;
      }
      for (const value_option& option : kValueOptions) {
        if (option.letter != letters[at]) continue;
        if (at + 1 < letters.size()) {
          take(option, std::string(letters.substr(at + 1)));
        } else {
          wanting = &option;
          wanting_as = std::string("-") + option.letter;
        }
        return;
      }
      // The whole character, when the byte starts a longer one.
      const std::size_t length = decode_utf8(letters, at).length;
      fail("无法识别的选项 “-" + printable(letters.substr(at, length == 0 ? 1 : length)) + "”");
    }
  }

  // What is wrong with the whole command line once it is read.
  void check(const format_table& table) {
    run_options& chosen = parsed.chosen;
    if (wanting != nullptr) {
      fail("选项 “" + wanting_as + "” 后面缺少参数");
    } else if (empty_folder) {
      fail("给出的目录是空的");
    } else if (std::find(chosen.keep.begin(), chosen.keep.end(), "") != chosen.keep.end()) {
      fail("“--keep” 给出的目录是空的");
    } else if (std::find(chosen.exclude.begin(), chosen.exclude.end(), "") != chosen.exclude.end()) {
      fail("“--exclude” 给出的模式是空的");
    } else if (prefer_lists.size() > 1) {
      fail("“--prefer” 只能给一次");
    } else if (chosen.interactive && chosen.dry_run) {
      fail("“-i” 和 “-n” 不能同时使用");
    } else if (!prefer_lists.empty()) {
      std::string problem;
      chosen.prefer = preferred_table(table, prefer_lists.front(), problem);
      if (!chosen.prefer) fail(problem);
    }
  }
};

}  // namespace

parsed_command_line parse_options(const std::vector<std::string>& args, const format_table& table) {
  reading state;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (state.wanting != nullptr) {
      state.take(*std::exchange(state.wanting, nullptr), arg);
    } else if (options_ended || arg == "-" || !arg.starts_with('-')) {
      state.folder(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      state.long_option(std::string_view(arg).substr(2));
    } else {
      state.short_options(std::string_view(arg).substr(1));
    }
    if (state.done) return state.parsed;
  }
  state.check(table);
  return state.parsed;
}

std::optional<format_table> preferred_table(const format_table& table, std::string_view list, std::string& problem) {
  format_table reordered{};
  std::array<bool, std::tuple_size_v<format_table>> taken{};
  std::size_t placed = 0;
  for (std::size_t from = 0;;) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view format = list.substr(from, comma - from);
    std::size_t row = 0;
    while (row < table.size() && table[row].lower != format) ++row;
    if (row == table.size()) {
      std::string known;
      for (const format_row& each : table) known += (known.empty() ? "" : "、") + std::string(each.lower);
      problem = "“--prefer” 中的格式 “" + printable(format) + "” 不在格式表中 (" + known + ")";
      return std::nullopt;
    }
    if (taken[row]) {
      problem = "“--prefer” 中的格式 “" + std::string(format) + "” 给了两次";
      return std::nullopt;
    }
    taken[row] = true;
    reordered[placed++] = table[row];
    if (comma == list.size()) break;
    from = comma + 1;
  }
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (!taken[row]) reordered[placed++] = table[row];
  }
  return reordered;
}

std::string program_name(std::string_view argv0) {
  const std::size_t separator = argv0.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? argv0 : argv0.substr(separator + 1);
  return name.empty() ? "bookcull" : printable(name);
}

std::vector<std::string> help_lines(std::string_view program, const format_table& table) {
  const std::string name(program);
  std::string formats;
  for (const format_row& row : table) {
    if (!formats.empty()) formats += "、";
    formats += row.lower;
  }
  return {
      "用法: " + name + " [选项]... [目录]...",
      "整理电子书目录: 去掉扩展名后同名的文件 (如 红楼梦.epub、下载/红楼梦.mobi) 算作",
      "同一本书; 每组按格式优先表 (" + formats + ") 保留一个,",
      "其余的立即删除, 不再询问。几个目录合为一个书库。不给目录时, 从标准输入读取",
      "第一行; 否则弹出选择目录的对话框; 再不行就在终端上询问。",
      "先看看, 再动手:",
      "  -n, --dry-run        只显示会保留什么、会删除什么; 什么都不改动, 也不打开目录",
      "  -i, --interactive    先像 -n 那样列出, 在终端上问一次; 确认了才处理列出的文件",
      "  -t, --trash          移到回收站, 可以从那里恢复; 移不进回收站的文件留在原处",
      "哪些文件参加:",
      "  -k, --keep 目录      这个书库里什么都不删; 它有的书 (任何格式) 在别处的都删除",
      "  -x, --exclude 模式   名字符合模式 (* ? [...]) 的文件和目录不参加, 目录不进入",
      "  -b, --books-only     只让格式表中的格式参加 (扩展名含其一即可, 如 docx)",
      "  -p, --prefer 格式表  本次的格式优先表, 如 pdf,epub: 这些在前, 其余按原来次序",
      "输出:",
      "      --json           每件事一行 JSON (JSON Lines), 代替上面说的各行",
      "      --no-open        结束时不打开目录",
      "  -h, --help           显示本帮助并退出",
      "  -V, --version        显示版本 (及本版本的格式优先表) 并退出",
      "-k、-x 可以给多次。“--” 之后的参数都当作目录, 即使以 “-” 开头。",
      "退出状态: 0 正常; 1 有目录无法访问, 或有文件没能删除或移走; 2 命令行有误。",
      "例子: 先看看会删除哪些文件, 再真正整理:",
      "  " + name + " -n ~/书库",
      "  " + name + " ~/书库",
  };
}

std::string version_line(const format_table& table) {
  return "bookcull " BOOKCULL_VERSION " (" + std::string(table[0].upper) + " 优先)";
}

std::string usage_error_line(std::string_view program, std::string_view problem) {
  const std::string name(program);
  return name + ": " + std::string(problem) + "。用法见 “" + name + " --help”。";
}

}  // namespace bookcull
