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
      "  -c, --content      也比较内容：内容完全相同的文件是同一本书（不论名字）；",
      "                     与保留的文件同格式而内容不同的文件保留",
      "      --no-open      结束时不打开目录",
      "  -h, --help         显示本帮助并退出",
      "  -V, --version      显示版本 (及本版本的格式优先表) 并退出",
      "",
      "“--” 之后的参数都当作目录, 即使以 “-” 开头。",
      "退出状态: 0 正常 (取消和预览也是); 1 所选目录无法访问或被拒绝, 有该去的文件留下 (删除不了、",
      "移不进回收站、所在目录被替换、同组要保留的文件有变、读过内容之后有变) 或无法查看, 比较内容时",
      "有文件无法读取, 有通向根目录、主目录或虚拟文件系统的链接没有进入, 或记录无法写出;",
      "2 命令行有误。删除中被中断 (Ctrl-C 等) 时,",
      "处理完手上的文件后按该信号结束。",
      "",
      "例子: 先看看会删除哪些文件, 再真正整理:",
      "  " + name + " -n ~/书库",
      "  " + name + " ~/书库",
  };
}

std::string_view failure_words(failure_kind kind) {
  switch (kind) {
    case failure_kind::missing: return "不存在";
    case failure_kind::not_a_folder: return "不是目录";
    case failure_kind::denied: return "没有权限";
    default: return {};
  }
}

std::string removed_summary(bool trash, std::size_t files, std::string_view size) {
  return std::string(trash ? "已移到回收站 " : "已删除 ") + std::to_string(files) + " 个文件，共 " + std::string(size);
}

std::string stayed_summary(bool trash, std::size_t not_removed, std::size_t folder_replaced, std::size_t group_kept,
                           std::size_t changed) {
  std::string why;
  const auto add = [&why](std::size_t count, const char* words) {
    if (count == 0) return;
    if (!why.empty()) why += "，";
    why += words + std::to_string(count) + " 个";
  };
  add(not_removed, trash ? "移不进回收站 " : "删除不了 ");
  add(folder_replaced, "所在目录已不是扫描时的目录 ");
  add(group_kept, "同组要保留的文件有变 ");
  add(changed, "读过内容之后有变 ");
  return "另有 " + std::to_string(not_removed + folder_replaced + group_kept + changed) + " 个文件留在原处：" + why;
}

std::string stopped_summary(stop why, std::size_t left) {
  return std::string(why == stop::output ? "因无法写出记录而中途停止，另有 " : "因中断而中途停止，另有 ") +
         std::to_string(left) + " 个文件没有处理";
}

std::string preview_summary(stop why, std::size_t sets, std::size_t files, std::string_view size) {
  const char* start = why == stop::output ? "预览：无法写出预览而中途停止；到此为止的部分若真的整理，将删除 "
                      : why == stop::interrupt ? "预览：因中断而中途停止；到此为止的部分若真的整理，将删除 "
                                               : "预览：若真的整理，将删除 ";
  return start + std::to_string(sets) + " 组重复，" + std::to_string(files) + " 个文件，共 " + std::string(size) +
         (why == stop::none ? "。" : "（不完整）。");
}

std::string first_format(std::string_view upper) { return std::string("(").append(upper).append(" 优先)"); }

}  // namespace bookcull::messages
