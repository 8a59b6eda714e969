#include "options.h"

#include <utility>

#include "text.h"

#ifndef BOOKCULL_VERSION
#error "BOOKCULL_VERSION names the project's version (set by the build)"
#endif

namespace bookcull {
namespace {

struct option_name {
  char letter;  // '\0': no short form
  std::string_view name;
  bool run_options::*flag;  // nullptr: --help or --version
};

constexpr option_name kOptions[] = {
    {'n', "dry-run", &run_options::dry_run},
    {'t', "trash", &run_options::trash},
    {'b', "books-only", &run_options::books_only},
    {'c', "content", &run_options::content},
    {'\0', "no-open", &run_options::no_open},
    {'h', "help", nullptr},
    {'V', "version", nullptr},
};

// What the command line says so far, read one argument at a time.
struct reading {
  parsed_command_line parsed;
  std::optional<std::string> second_folder;
  bool empty_folder = false;
  bool done = false;  // help, version or a usage error decided it

  void take(const option_name& option) {
    if (option.flag != nullptr) {
      parsed.chosen.*option.flag = true;
      return;
    }
    parsed.kind = option.letter == 'h' ? command_kind::help : command_kind::version;
    done = true;
  }

  void fail(std::string problem) {
    parsed.kind = command_kind::usage_error;
    parsed.problem = std::move(problem);
    done = true;
  }

  void folder(const std::string& given) {
    if (given.empty()) {
      empty_folder = true;
    } else if (!parsed.chosen.folder) {
      parsed.chosen.folder = given;
    } else if (!second_folder) {
      second_folder = given;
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
    fail("无法识别的选项 “--" + printable(text) + "”");
  }

  // "-abc" without the leading '-': one or more letters.
  void short_options(std::string_view letters) {
    for (std::size_t at = 0; at < letters.size() && !done; ++at) {
      const option_name* found = nullptr;
      for (const option_name& option : kOptions) {
        if (option.letter != '\0' && option.letter == letters[at]) found = &option;
      }
      if (found == nullptr) {
        // The whole character, when the byte starts a longer one.
        const std::size_t length = decode_utf8(letters, at).length;
        fail("无法识别的选项 “-" + printable(letters.substr(at, length == 0 ? 1 : length)) + "”");
      } else {
        take(*found);
      }
    }
  }
};

}  // namespace

parsed_command_line parse_options(const std::vector<std::string>& args) {
  reading state;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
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
  if (state.second_folder) {
    state.fail("只能给一个目录, 却给了 “" + printable(*state.parsed.chosen.folder) + "” 和 “" +
               printable(*state.second_folder) + "”");
  } else if (state.empty_folder) {
    state.fail("给出的目录是空的");
  }
  return state.parsed;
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
      "用法: " + name + " [选项]... [目录]",
      "整理一个电子书目录树: 去掉扩展名后同名的文件 (如 红楼梦.epub、红楼梦.pdf、",
      "下载/红楼梦.mobi) 算作同一本书的几份; 每组按格式优先表保留一个, 其余的立即删除,",
      "不再询问。本版本的格式优先表: " + formats + "。",
      "不给目录时, 从标准输入 (管道或文件) 读取第一行; 否则弹出选择目录的对话框;",
      "再不行就在终端上询问。",
      "",
      "  -n, --dry-run      只显示会保留什么、会删除什么; 不改动任何文件, 也不打开目录",
      "  -t, --trash        把重复的文件移到回收站 (桌面的回收站, Windows 的回收站), 可以从那里",
      "                     恢复, 而不是永久删除; 移不进回收站的文件留在原处",
      "  -b, --books-only   只让格式表中的格式的文件参加 (扩展名含有其中之一, 如 docx、",
      "                     xhtml); 其他文件像没有扩展名的文件一样略过",
      "  -c, --content      也比较内容：内容完全相同的文件是同一本书（不论名字）；与保留的文件同格式而内容不同的文件保留",
      "      --no-open      结束时不打开目录",
      "  -h, --help         显示本帮助并退出",
      "  -V, --version      显示版本 (及本版本的格式优先表) 并退出",
      "",
      "“--” 之后的参数都当作目录, 即使以 “-” 开头。",
      "退出状态: 0 正常; 1 所选目录无法访问, 或有文件没能移到回收站; 2 命令行有误。",
      "",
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
