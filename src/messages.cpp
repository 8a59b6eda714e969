#include "messages.h"

namespace bookcull::messages {

std::string unknown_option(std::string_view option) {
  return std::string("无法识别的选项 “").append(option).append("”");
}

std::string option_takes_no_value(std::string_view option) {
  return std::string("选项 “").append(option).append("” 不带参数");
}

std::string two_folders(std::string_view first, std::string_view second) {
  return std::string("只能给一个目录, 却给了 “").append(first).append("” 和 “").append(second).append("”");
}

std::string usage_error(std::string_view program, std::string_view problem) {
  return std::string(program).append(": ").append(problem).append("。用法见 “").append(program).append(" --help”。");
}

std::vector<std::string> help(std::string_view program, std::string_view formats) {
  const std::string name(program);
  return {
      "用法: " + name + " [选项]... [目录]",
      "整理一个电子书目录树: 去掉扩展名后同名的文件 (如 红楼梦.epub、红楼梦.pdf、",
      "下载/红楼梦.mobi) 算作同一本书的几份; 每组按格式优先表保留一个, 其余的立即删除,",
      "不再询问。本版本的格式优先表: " + std::string(formats) + "。",
      "不给目录时, 从标准输入 (管道或文件) 读取第一行; 否则弹出选择目录的对话框;",
      "再不行就在终端上询问。",
      "",
      "  -n, --dry-run      只显示会保留什么、会删除什么; 不改动任何文件, 也不打开目录",
      "  -t, --trash        把重复的文件移到回收站 (桌面的回收站, Windows 的回收站), 可以从那里",
      "                     恢复, 而不是永久删除; 移不进回收站的文件留在原处",
      "  -b, --books-only   只让格式表中的格式的文件参加 (扩展名含有其中之一, 如 docx、",
      "                     xhtml); 其他文件像没有扩展名的文件一样略过",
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

std::string first_format(std::string_view upper) { return std::string("(").append(upper).append(" 优先)"); }

}  // namespace bookcull::messages
