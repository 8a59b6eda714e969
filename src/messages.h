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
inline constexpr char kDeleted[] = "删除:";                          // + path
inline constexpr char kFallback[] = "删除不了,将调用cmd命令删除！";  // + path
inline constexpr char kRootUnreadable[] = "无法访问所选目录:";       // + the folder
// ...and with options, in place of the deletion lines.
inline constexpr char kTrashed[] = "移到回收站:";       // + path
inline constexpr char kKeeperLine[] = "保留:";          // + path, in a preview
inline constexpr char kWouldGo[] = "将删除:";           // + path, in a preview
inline constexpr char kWouldTrash[] = "将移到回收站:";  // + path, in a preview of a run with the trash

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
inline constexpr char kNotTrashed[] = "无法移到回收站:";  // + path
// After the fallback line: the system's reason goes before the colon, as
// with kNotTrashed and kStillThere ("删除不了（Operation not permitted）:" + path).
inline constexpr char kNotRemoved[] = "删除不了:";
inline constexpr char kNotLookedAt[] = "无法查看这个文件，真的整理时它会留在原处:";  // + path, in a preview
// A line that could not be written (+ the path of the file it was for).
inline constexpr char kUnrecordedDeleted[] = "无法写出删除记录，删除到此为止。已删除而没有记下的文件:";
inline constexpr char kUnrecordedTrashed[] = "无法写出记录，到此为止。已移到回收站而没有记下的文件:";
inline constexpr char kUnrecordedKept[] = "无法写出删除记录，删除到此为止。这个文件没有删除:";
inline constexpr char kUnrecordedPreview[] = "无法写出预览，预览到此为止:";
// A way into a guarded folder or a made-up file system, not entered (+ path).
inline constexpr char kPassedOver[] = "不进入这个目录（根目录、用户主目录、包含它们的目录或虚拟文件系统）:";
// A link whose folder lies outside every chosen folder (+ path): walked,
// its files compared, nothing in it removed.
inline constexpr char kReadOnlyOutside[] = "这个链接通向所选目录之外，其中的文件只用来比较，一个也不删除:";
// Why the chosen folder cannot be used: kWhy + failure_words() (folders.h), or the
// system's own words.
inline constexpr char kWhy[] = "原因：";
// Why a file could not go to a trash, where the system gives no words.
inline constexpr char kNoTrashHere[] = "这个卷在内存里或由系统虚构，没有可用的回收站";
inline constexpr char kBadTrashFolder[] = "回收站目录不可用（不是目录、是链接或不属于当前用户）";
inline constexpr char kIsFolder[] = "是目录";
// On Windows: a volume whose Recycle Bin cannot be relied on (the shell
// would delete for good).
inline constexpr char kNoRecycleBin[] = "这个卷没有可用的回收站（可移动磁盘、网络共享，或回收站已关闭、已满）";
// ...the shell cannot be used at all, the file is no longer the one looked
// at, or the shell took the request and moved nothing.
inline constexpr char kNoShellTrash[] = "无法使用系统的回收站";
inline constexpr char kTrashFileChanged[] = "文件已不是扫描时的那个文件";
inline constexpr char kTrashNotTaken[] = "回收站没有接收这个文件";

// How a run that removed ended, on standard error.
enum class stop { none, output, interrupt };
// "已删除 N 个文件，共 1.4 GB" (已移到回收站 with the trash).
std::string removed_summary(bool trash, std::size_t files, std::string_view size);
// "另有 N 个文件留在原处：删除不了 a 个，..." for the files that stayed, by why.
// With -c, `changed`: files read that had changed by their turn.
std::string stayed_summary(bool trash, std::size_t not_removed, std::size_t folder_replaced, std::size_t group_kept,
                           std::size_t changed = 0);
// "因中断而中途停止，另有 N 个文件没有处理".
std::string stopped_summary(stop why, std::size_t left);
// "预览：若真的整理，将删除 N 组重复，M 个文件，共 1.5 kB。" (将移到回收站 when the
// run would trash); cut short, it says so.
std::string preview_summary(stop why, std::size_t sets, std::size_t files, std::string_view size, bool trash = false);
// ...and when contents are compared (-c).
inline constexpr char kKeptDiffers[] = "内容不同，保留:";                           // + path
inline constexpr char kUnreadable[] = "无法读取，本次当作与任何文件都不同:";        // + path
inline constexpr char kChangedSinceRead[] = "读过内容之后已被改动或移走，不删除:";  // + path
// A file, or a keeper, that is no longer as it was when first looked at (by
// the comparison of contents, or by the preview before the question).
inline constexpr char kChangedSinceSeen[] = "查看过之后已被改动、替换或移走，不删除:";  // + path
inline constexpr char kUncomparedBefore[] = "有 ";                                      // + count + kUncomparedAfter
inline constexpr char kUncomparedAfter[] =
    " 个文件的数据不在本机（如网盘的占位文件）：没有读取，只比较了大小，不当作副本删除。";

// --similar: the sets of books that seem one book under other names, each
// listed on standard error after the usual lines (on the terminal, in the
// question, with -i): a heading with the set's number and why, then each
// member numbered, with where its title, authors and ISBN came from and
// what was folded.
// `reason`: "same_identifier", "same_title_and_author",
// "same_title_one_unknown" or "identifier_conflict".
std::string similar_heading(std::size_t number, std::string_view reason);
// "  [2] path（按格式表会保留）（在保留的书库里，不会删除）"; path shown printable by the caller.
std::string similar_member(std::size_t number, std::string_view path, bool format_keeper, bool in_kept_library);
// A source's name for a person: "文件名", "EPUB", "MOBI", "AZW3", "PDF", "FB2".
std::string_view similar_source(std::string_view source);
inline constexpr char kSimilarTitle[] = "      书名：";
inline constexpr char kSimilarAuthors[] = "；作者：";
inline constexpr char kSimilarNoAuthor[] = "不详";
inline constexpr char kSimilarIsbn[] = "；ISBN：";
inline constexpr char kSimilarAsin[] = "；ASIN：";
inline constexpr char kSimilarFolded[] = "      折叠：";
inline constexpr char kSimilarTakenOut[] = "      从书名中拿掉：";
inline constexpr char kSimilarUnreadable[] = "      （书内信息无法读取，只按文件名比较）";
// "（来自 EPUB）" after a field.
std::string similar_from(std::string_view source);
// -i: what is asked after each set, on the terminal.
inline constexpr char kSimilarQuestion[] = "要保留哪几个？输入编号（如 1 3），回车 = 都保留，q = 不再询问：";
// ...an answer that names no member, or not only members: asked again.
inline constexpr char kSimilarAnswerAgain[] = "请输入上面列出的编号（用空格分开），或直接回车，或 q。";
// At the end: books whose own metadata could not be read, matched by name.
std::string similar_unread(std::size_t books);  // "有 N 本书的书内信息无法读取，只按文件名比较。"
// Sets not listed, since the person said before that all of them stay.
std::string similar_left_out(std::size_t sets);  // "有 N 组以前选过都保留，这次不再列出。"
// The small file in which "all stay" is remembered: damaged, unreadable
// (`why`: the system's words or failure_words(), may be empty), or not
// written.
inline constexpr char kRememberedDamaged[] =
    "记录“都保留”的文件（设置目录 bookcull 下的 similar-kept）已损坏：这次不用它，也不改写它";
std::string remembered_unreadable(std::string_view why);
std::string remembered_unwritten(std::string_view why);

// On standard error, when more folders were given than are opened at the end.
std::string more_not_opened(std::size_t more);  // "另有 N 个目录没有打开。"

// -i: the question on the terminal, "确认删除以上 N 个文件（共 1.4 GB）？[y/N] ",
// and the answer that says yes besides "y" and "yes".
std::string confirm_question(bool trash, std::size_t files, std::string_view size);
inline constexpr char kYes[] = "是";

// The progress line, on a terminal.
inline constexpr char kProgressRemoving[] = "正在删除 ";    // + "done/total" + kProgressRemovingFiles
inline constexpr char kProgressPreviewing[] = "正在预览 ";  // the same, in a preview
inline constexpr char kProgressRemovingFiles[] = " 个重复文件";
inline constexpr char kProgressScanned[] = "已扫描 ";  // + folders + kProgressFolders + files + kProgressFiles
inline constexpr char kProgressFolders[] = " 个目录、";
inline constexpr char kProgressFiles[] = " 个文件";
inline constexpr char kProgressComparing[] = "正在比较内容 ";  // + "done/total" in MB + kProgressMegabytes
inline constexpr char kProgressMegabytes[] = " MB";
inline constexpr char kProgressReadingBooks[] = "正在读取书内信息 ";  // + "done/total" + kProgressBooks
inline constexpr char kProgressBooks[] = " 本书";

// Why something could not be used, in words, where the system's own words
// are not needed.
inline constexpr char kMissing[] = "不存在";
inline constexpr char kNotAFolder[] = "不是目录";
inline constexpr char kDenied[] = "没有权限";

// A mistyped command line.
std::string unknown_option(std::string_view option);         // option as typed, shown printable
std::string option_takes_no_value(std::string_view option);  // "--name", shown printable
std::string missing_value(std::string_view option);          // option as typed: "-k", "--keep"
// The next argument, meant as the value of `option` ("-x", as typed; `name`
// its long name), starts with '-': "-x -n lib".
std::string value_looks_like_option(std::string_view option, std::string_view name, std::string_view value);
// A pattern of -x with a path separator in it.
std::string pattern_is_a_path(std::string_view pattern);
// On Windows: a switch ("/n") where a folder stands, and the option
// `meant` ("-n"; empty when no option is).
std::string switch_not_option(std::string_view argument, std::string_view meant);
// On Windows: an argument with a '"' in it.
std::string quote_in_argument(std::string_view argument);
// A letter that takes a value not last in its bundle `bundle` ("-kn").
std::string value_not_last(std::string_view bundle, char letter);
inline constexpr char kEmptyFolder[] = "给出的目录是空的";
inline constexpr char kEmptyKept[] = "“--keep” 给出的目录是空的";
inline constexpr char kEmptyPattern[] = "“--exclude” 给出的模式是空的";
inline constexpr char kPreferTwice[] = "“--prefer” 只能给一次";
inline constexpr char kInteractiveAndPreview[] = "“-i” 和 “-n” 不能同时使用";
// A format of --prefer that the table (`formats`: "epub、mobi、...") has not, or one named twice.
std::string unknown_format(std::string_view format, std::string_view formats);
std::string repeated_format(std::string_view format);
// A kept library that is a folder to tidy too, or holds one, or lies in
// one (folders shown printable, as given).
std::string kept_overlaps(std::string_view kept, std::string_view folder);
// A kept library that cannot be walked: `why` is failure_words() or the
// system's words (empty when there are none).
std::string kept_unusable(std::string_view kept, std::string_view why);
// A kept library that is the whole system, a home folder or a made-up file
// system: too much to walk.
std::string kept_too_large(std::string_view kept);
inline constexpr char kNoTerminal[] = "“-i” 要在终端上询问，但没有终端";
std::string usage_error(std::string_view program, std::string_view problem);

// The help of the program called `program`, whose preference table lists
// `formats` ("epub、mobi、...").
std::vector<std::string> help(std::string_view program, std::string_view formats);

// "(EPUB 优先)": what --version says of the build's first format.
std::string first_format(std::string_view upper);

}  // namespace bookcull::messages
