// Every text the user reads, in one place: the fixed lines on standard
// output, what goes to standard error, the prompt and the help.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bookcull::messages {

// The fixed lines on standard output.
inline constexpr char kNoDuplicates[] = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
inline constexpr char kSubfolderFailure[] = "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";
inline constexpr char kDeleted[] = "删除:";                         // + path
inline constexpr char kFallback[] = "删除不了,将调用cmd命令删除！";  // + path
inline constexpr char kRootUnreadable[] = "无法访问所选目录:";      // + the folder
// ...and with options, in place of the deletion lines.
inline constexpr char kTrashed[] = "移到回收站:";  // + path
inline constexpr char kKeeperLine[] = "保留:";     // + path, in a preview
inline constexpr char kWouldGo[] = "将删除:";      // + path, in a preview

// On standard error.
inline constexpr char kPrompt[] = "请输入要整理的书库目录: ";
inline constexpr char kPressEnter[] = "按回车键关闭窗口";
inline constexpr char kSubfolderNamed[] = "无法访问:";  // + path
inline constexpr char kNoWorkingFolder[] = "无法确定当前目录，相对路径无从谈起：请给出完整路径。";
inline constexpr char kGuarded[] =
    "这是整个文件系统的根目录、用户主目录或系统目录，整理它会删掉许多与书无关的文件。请选择存放书籍的子目录。";
inline constexpr char kStillThere[] = "仍然删除不了:";  // + path
inline constexpr char kFolderReplaced[] = "这个目录已不是扫描时的那个目录，其中的文件一个也不删除:";
inline constexpr char kKeeperChanged[] = "要保留的文件已不在原处或已被替换，这一组文件一个也不删除:";
inline constexpr char kLinkUnconfirmed[] = "无法确认这个链接指向的文件，它指向的文件仍受保护:";
inline constexpr char kOutputFailed[] = "无法写出删除记录，删除到此为止。";
inline constexpr char kNotTrashed[] = "无法移到回收站:";  // + path
inline constexpr char kPreviewSummary[] = "预览：若真的整理，将删除 ";  // + "N 组重复，M 个文件，共 1.5 kB。"

// On standard error, when more folders were given than are opened at the end.
std::string more_not_opened(std::size_t more);  // "另有 N 个目录没有打开。"

// -i: the question on the terminal, "确认删除以上 N 个文件（共 1.4 GB）？[y/N] ",
// and the answer that says yes besides "y" and "yes".
std::string confirm_question(bool trash, std::size_t files, std::string_view size);
inline constexpr char kYes[] = "是";

// The progress line, on a terminal.
inline constexpr char kProgressRemoving[] = "正在删除 ";  // + "done/total" + kProgressRemovingFiles
inline constexpr char kProgressRemovingFiles[] = " 个重复文件";
inline constexpr char kProgressScanned[] = "已扫描 ";  // + folders + kProgressFolders + files + kProgressFiles
inline constexpr char kProgressFolders[] = " 个目录、";
inline constexpr char kProgressFiles[] = " 个文件";

// A mistyped command line.
std::string unknown_option(std::string_view option);         // option as typed, shown printable
std::string option_takes_no_value(std::string_view option);  // "--name", shown printable
std::string missing_value(std::string_view option);          // option as typed: "-k", "--keep"
inline constexpr char kEmptyFolder[] = "给出的目录是空的";
inline constexpr char kEmptyKept[] = "“--keep” 给出的目录是空的";
inline constexpr char kEmptyPattern[] = "“--exclude” 给出的模式是空的";
inline constexpr char kPreferTwice[] = "“--prefer” 只能给一次";
inline constexpr char kInteractiveAndPreview[] = "“-i” 和 “-n” 不能同时使用";
// A format of --prefer that the table (`formats`: "epub、mobi、...") has not, or one named twice.
std::string unknown_format(std::string_view format, std::string_view formats);
std::string repeated_format(std::string_view format);
std::string kept_and_tidied(std::string_view folder);  // a kept library also given as a folder
inline constexpr char kNoTerminal[] = "“-i” 要在终端上询问, 但没有终端";
std::string usage_error(std::string_view program, std::string_view problem);

// The help of the program called `program`, whose preference table lists
// `formats` ("epub、mobi、...").
std::vector<std::string> help(std::string_view program, std::string_view formats);

// "(EPUB 优先)": what --version says of the build's first format.
std::string first_format(std::string_view upper);

}  // namespace bookcull::messages
