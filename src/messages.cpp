#include "messages.h"

namespace bookcull::messages {

std::string unknown_option(std::string_view option) {
  return std::string("无法识别的选项 “").append(option).append("”");
}

std::string option_takes_no_value(std::string_view option) {
  return std::string("选项 “").append(option).append("” 不带参数");
}

std::string missing_value(std::string_view option) {
  return std::string("选项 “").append(option).append("” 后面缺少参数");
}

std::string unknown_format(std::string_view format, std::string_view formats) {
  return std::string("“--prefer” 中的格式 “").append(format).append("” 不在格式表中 (").append(formats).append(")");
}

std::string repeated_format(std::string_view format) {
  return std::string("“--prefer” 中的格式 “").append(format).append("” 给了两次");
}

std::string kept_and_tidied(std::string_view folder) {
  return std::string("“").append(folder).append("” 既是要保留的书库, 又是要整理的目录");
}

std::string more_not_opened(std::size_t more) { return "另有 " + std::to_string(more) + " 个目录没有打开。"; }

std::string confirm_question(bool trash, std::size_t files, std::string_view size) {
  return std::string("确认")
      .append(trash ? "移到回收站" : "删除")
      .append("以上 ")
      .append(std::to_string(files))
      .append(" 个文件（共 ")
      .append(size)
      .append("）？[y/N] ");
}

std::string usage_error(std::string_view program, std::string_view problem) {
  return std::string(program).append(": ").append(problem).append("。用法见 “").append(program).append(" --help”。");
}

std::vector<std::string> help(std::string_view program, std::string_view formats) {
  const std::string name(program);
  return {
      "用法: " + name + " [选项]... [目录]...",
      "整理电子书目录: 去掉扩展名后同名的文件 (如 红楼梦.epub、下载/红楼梦.mobi) 算作",
      "同一本书; 每组按格式优先表 (" + std::string(formats) + ") 保留一个,",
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

std::string first_format(std::string_view upper) { return std::string("(").append(upper).append(" 优先)"); }

}  // namespace bookcull::messages
