/*
 * Builds the user-facing texts that messages.h declares by joining fixed Chinese phrases around
 * the values passed in. Nothing here prints, checks or escapes anything: callers decide the stream
 * and make paths printable first. Most functions return a new std::string. similar_source() is the
 * exception: it returns a view, either onto a literal or onto its own argument. The help is a
 * vector of lines without newlines, and the summaries take sizes already formatted by the caller.
 */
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

// The suggested rewrite puts the value after "--name=", the form the help says accepts a leading
// '-'. For example, option "-x", name "exclude" and value "-n" end with the suggestion
// "--exclude=-n".
std::string value_looks_like_option(std::string_view option, std::string_view name, std::string_view value) {
  return std::string("选项 “")
      .append(option)
      .append("” 的值 “")
      .append(value)
      .append("” 以 “-” 开头，像是另一个选项；若真是这个值，请写成 “--")
      .append(name)
      .append("=")
      .append(value)
      .append("”");
}

// The option appears twice, and the letter is appended once more after "-n" to show a correct
// bundle. For letter 'k', the example reads "-nk 值".
std::string value_not_last(std::string_view bundle, char letter) {
  const std::string option = std::string("-") + letter;
  return std::string("“")
      .append(bundle)
      .append("”：")
      .append(option)
      .append(" 的值须作为下一个参数给出（")
      .append(option)
      .append(" 放在一组选项的最后，如 “-n")
      .append(1, letter)
      .append(" 值”）");
}

std::string pattern_is_a_path(std::string_view pattern) {
  return std::string("“--exclude” 的模式 “")
      .append(pattern)
      .append("” 含有路径分隔符：-x 给的是名字的模式（只和文件或目录自己的名字比较），不是路径");
}

// The suggested option is added only when `meant` is not empty. The closing hint is always added,
// and it quotes the argument after "C:", so "/n" appears as "C:/n".
std::string switch_not_option(std::string_view argument, std::string_view meant) {
  std::string problem = std::string("“").append(argument).append("” 不是选项：本程序的选项以 “-” 开头");
  if (!meant.empty()) problem.append("，应写作 “").append(meant).append("”");
  return problem.append("（若真是根目录下的文件夹，请写出完整路径，如 C:").append(argument).append("）");
}

// The backslashes are escaped for C++. The text shows one backslash before the quote in the first
// example and two in the second.
std::string quote_in_argument(std::string_view argument) {
  return std::string("参数 “")
      .append(argument)
      .append("” 含有双引号：引号前的 \\ 会让引号成为名字的一部分，后面的参数也并了进来（如 \"C:\\My Books\\\"）。")
      .append("请去掉目录末尾的 \\，或写成两个：\"C:\\My Books\\\\\"");
}

std::string unknown_format(std::string_view format, std::string_view formats) {
  return std::string("“--prefer” 中的格式 “").append(format).append("” 不在格式表中（").append(formats).append("）");
}

std::string repeated_format(std::string_view format) {
  return std::string("“--prefer” 中的格式 “").append(format).append("” 给了两次");
}

std::string kept_overlaps(std::string_view kept, std::string_view folder) {
  return std::string("要保留的书库 “")
      .append(kept)
      .append("” 与要整理的目录 “")
      .append(folder)
      .append("” 是同一个目录或互相包含");
}

// The reason in parentheses is added only when `why` is not empty. The closing clause saying
// tidying never started is always there.
std::string kept_unusable(std::string_view kept, std::string_view why) {
  std::string text = std::string("要保留的书库 “").append(kept).append("” 无法使用");
  if (!why.empty()) text.append("（").append(why).append("）");
  return text + "：整理没有开始";
}

std::string kept_too_large(std::string_view kept) {
  return std::string("要保留的书库 “")
      .append(kept)
      .append("” 是整个文件系统的根目录、用户主目录或系统目录，不能当作书库：请给出存放书籍的目录");
}

std::string more_not_opened(std::size_t more) { return "另有 " + std::to_string(more) + " 个目录没有打开。"; }

// `trash` chooses the verb. Only the count is formatted here.
std::string confirm_question(bool trash, std::size_t files, std::string_view size) {
  return std::string("确认")
      .append(trash ? "移到回收站" : "删除")
      .append("以上 ")
      .append(std::to_string(files))
      .append(" 个文件（共 ")
      .append(size)
      .append("）？[y/N] ");
}

// The program name appears twice: once as the prefix and once inside the pointer to "--help".
std::string usage_error(std::string_view program, std::string_view problem) {
  return std::string(program).append(": ").append(problem).append("。用法见 “").append(program).append(" --help”。");
}

// Only the program name and the formats list are substituted. The option lines are fixed text, so
// any change to the options needs a matching change here.
std::vector<std::string> help(std::string_view program, std::string_view formats) {
  const std::string name(program);
  return {
      "用法：" + name + " [选项]... [目录]...",
      "整理电子书目录：去掉扩展名后同名的文件（如 红楼梦.epub、下载/红楼梦.mobi）算作",
      "同一本书，每组按格式优先表（" + std::string(formats) + "）保留一个，",
      "其余的立即删除。几个目录合为一个书库；不给目录时读标准输入的第一行或询问。",
      "先看看，再动手：",
      "  -n, --dry-run        只显示会保留什么、会删除什么；什么都不改动，也不打开目录",
      "  -i, --interactive    先像 -n 那样列出，在终端上问一次；确认了才处理列出的文件",
      "  -t, --trash          移到回收站，可以从那里恢复；移不进回收站的文件留在原处",
      "哪些文件参加（-k、-x 可以给多次）：",
      "  -k, --keep 目录      这个书库里什么都不删；它有的书（任何格式）在别处的都删除",
      "  -x, --exclude 模式   名字符合模式（* ? [...]）的文件和目录不参加，目录不进入",
      "  -b, --books-only     只让格式表中的格式参加（扩展名含其一即可，如 docx）",
      "  -c, --content        也比较内容：内容完全相同的文件是同一本书（不论名字）；",
      "                       与保留的文件同格式而内容不同的文件保留",
      "  -p, --prefer 格式表  本次的格式优先表，如 pdf,epub：这些在前，其余按原来次序",
      "  -s, --similar        也找书名相同而文件名不同的书（据文件名和书内信息）；只列出，由你决定",
      "输出：",
      "      --json           每件事一行 JSON（JSON Lines），代替上面说的各行",
      "      --no-open        结束时不打开目录",
      "  -h, --help           显示本帮助并退出",
      "  -V, --version        显示版本（及本版本的格式优先表）并退出",
      "“--” 之后的参数都当作目录，即使以 “-” 开头。带值的选项（-k、-x、-p）的值是下一个参数，",
      "不能以 “-” 开头（真要如此，写成 --exclude=-n 的样子）。",
      "退出状态：0 正常；2 命令行有误；1 有目录无法访问或被拒绝、有链接没有进入、有",
      "该去的文件留下（删除不了、移不进回收站、所在目录被替换、要保留的文件有变、读过",
      "内容之后有变）或无法查看、比较内容时有文件无法读取、记录无法写出、被中断。",
      "例子：先看看会删除哪些文件，再真正整理：",
      "  " + name + " -n ~/书库",
      "  " + name + " ~/书库",
  };
}

std::string removed_summary(bool trash, std::size_t files, std::string_view size) {
  return std::string(trash ? "已移到回收站 " : "已删除 ") + std::to_string(files) + " 个文件，共 " + std::string(size);
}

// `add` leaves out zero counts and puts the separator only between the parts it writes. For
// example, not_removed 2, changed 1 and the rest 0 give the total 3, then the "cannot delete"
// phrase with 2 and the "changed" phrase with 1. With all four counts zero, the text ends right
// after the colon.
std::string stayed_summary(bool trash, std::size_t not_removed, std::size_t folder_replaced, std::size_t group_kept,
                           std::size_t changed) {
  std::string why;
  const auto add = [&why](std::size_t count, const char* words) {
    if (count == 0) return;
    if (!why.empty()) why += "，";
    why += words + std::to_string(count) + " 个";
  };
  // Only the first reason depends on `trash`; the other three read the same either way.
  add(not_removed, trash ? "移不进回收站 " : "删除不了 ");
  add(folder_replaced, "所在目录已不是扫描时的目录 ");
  add(group_kept, "同组要保留的文件有变 ");
  add(changed, "读过内容之后有变 ");
  return "另有 " + std::to_string(not_removed + folder_replaced + group_kept + changed) + " 个文件留在原处：" + why;
}

// Any value other than stop::output, including stop::none, gives the interrupted wording.
std::string stopped_summary(stop why, std::size_t left) {
  return std::string(why == stop::output ? "因无法写出记录而中途停止，另有 " : "因中断而中途停止，另有 ") +
         std::to_string(left) + " 个文件没有处理";
}

// stop::none gets the plain opening and a full stop. Output and interrupt each get their own
// opening, and the totals are marked incomplete.
std::string preview_summary(stop why, std::size_t sets, std::size_t files, std::string_view size, bool trash) {
  const char* start = why == stop::output ? "预览：无法写出预览而中途停止；到此为止的部分若真的整理，"
                      : why == stop::interrupt ? "预览：因中断而中途停止；到此为止的部分若真的整理，"
                                               : "预览：若真的整理，";
  return start + std::string(trash ? "将移到回收站 " : "将删除 ") + std::to_string(sets) + " 组重复，" +
         std::to_string(files) + " 个文件，共 " + std::string(size) + (why == stop::none ? "。" : "（不完整）。");
}

std::string similar_heading(std::size_t number, std::string_view reason) {
  // Any reason other than the first three, including a misspelt one, falls to the
  // identifier-conflict wording.
  const char* why = reason == "same_identifier"          ? "ISBN 或 ASIN 相同，书名相符"
                    : reason == "same_title_and_author"  ? "书名相同，作者相同"
                    : reason == "same_title_one_unknown" ? "书名相同，一方作者不详，依据较弱"
                                                         : "ISBN 或 ASIN 相同而书名不同（冲突，请核对）";
  return "可能是同一本书 第 " + std::to_string(number) + " 组（" + why + "）：";
}

// Both marks can appear together, the keeper mark first.
std::string similar_member(std::size_t number, std::string_view path, bool format_keeper, bool in_kept_library) {
  std::string line = "  [" + std::to_string(number) + "] " + std::string(path);
  if (format_keeper) line += "（按格式表会保留）";
  if (in_kept_library) line += "（在保留的书库里，不会删除）";
  return line;
}

// An unknown source comes back unchanged. The returned view then points into the caller's text and
// lives only as long as that text does.
std::string_view similar_source(std::string_view source) {
  if (source == "file_name") return "文件名";
  if (source == "epub") return "EPUB";
  if (source == "mobi") return "MOBI";
  if (source == "azw3") return "AZW3";
  if (source == "pdf") return "PDF";
  if (source == "fb2") return "FB2";
  return source;
}

std::string similar_from(std::string_view source) {
  return std::string("（来自 ").append(similar_source(source)).append("）");
}

std::string similar_unread(std::size_t books) {
  return "有 " + std::to_string(books) + " 本书的书内信息无法读取，只按文件名比较。";
}

std::string similar_left_out(std::size_t sets) {
  return "有 " + std::to_string(sets) + " 组以前选过都保留，这次不再列出。";
}

// The system's reason is added only when one is given. The note that the record is neither used
// nor rewritten always follows.
std::string remembered_unreadable(std::string_view why) {
  std::string text = "记录“都保留”的文件（设置目录 bookcull 下的 similar-kept）无法读取";
  if (!why.empty()) text.append("（").append(why).append("）");
  return text + "：这次不用它，也不改写它";
}

std::string remembered_unwritten(std::string_view why) {
  std::string text = "无法记下“都保留”的选择";
  if (!why.empty()) text.append("（").append(why).append("）");
  return text;
}

// `upper` is used as given; no case change is made here.
std::string first_format(std::string_view upper) { return std::string("(").append(upper).append(" 优先)"); }

}  // namespace bookcull::messages
