#include "run_flow.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "grouping.h"
#include "records.h"
#include "removal.h"
#include "scan.h"
#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
constexpr const char* kRootUnreadable = "无法访问所选目录:";
// On standard error.
constexpr const char* kPreviewSummary = "预览：若真的整理，将删除 ";
constexpr const char* kPreviewCutByOutput = "预览：无法写出预览而中途停止；到此为止的部分若真的整理，将删除 ";
constexpr const char* kPreviewCutByInterrupt = "预览：因中断而中途停止；到此为止的部分若真的整理，将删除 ";
constexpr const char* kWhy = "原因：";
constexpr const char* kNoWorkingFolder = "无法确定当前目录，相对路径无从谈起：请给出完整路径。";
constexpr const char* kGuarded =
    "这是整个文件系统的根目录、用户主目录或系统目录，整理它会删掉许多与书无关的文件。请选择存放书籍的子目录。";

// "1.4 GB": `bytes` for a person, in steps of 1000.
std::string readable_size(std::uint64_t bytes) {
  static constexpr const char* units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

// Why the chosen folder cannot be used, in words.
std::string folder_problem(const failure& why) {
  switch (why.kind) {
    case failure_kind::missing: return "不存在";
    case failure_kind::not_a_folder: return "不是目录";
    case failure_kind::denied: return "没有权限";
    default: return why.message;
  }
}

// What the removal did, on standard error: for a preview what a run would
// delete; for a run what went, what stayed and why, and what stopped it.
void report_summary(platform& os, removal_action action, const removal_report& report) {
  const std::string files = std::to_string(report.files) + " 个文件，共 " + readable_size(report.bytes);
  if (action == removal_action::preview) {
    const char* start = report.unrecorded    ? kPreviewCutByOutput
                        : report.interrupted ? kPreviewCutByInterrupt
                                             : kPreviewSummary;
    const bool cut = report.unrecorded || report.interrupted;
    os.print_error(start + std::to_string(report.sets) + " 组重复，" + files + (cut ? "（不完整）。" : "。"));
    return;
  }
  os.print_error((action == removal_action::trash ? "已移到回收站 " : "已删除 ") + files);
  const std::size_t stayed = report.not_removed + report.folder_replaced + report.group_kept;
  if (stayed > 0) {
    std::string why;
    const auto add = [&why](std::size_t count, const char* words) {
      if (count == 0) return;
      if (!why.empty()) why += "，";
      why += words + std::to_string(count) + " 个";
    };
    add(report.not_removed, action == removal_action::trash ? "移不进回收站 " : "删除不了 ");
    add(report.folder_replaced, "所在目录已不是扫描时的目录 ");
    add(report.group_kept, "同组要保留的文件有变 ");
    os.print_error("另有 " + std::to_string(stayed) + " 个文件留在原处：" + why);
  }
  if (report.unrecorded || report.interrupted) {
    os.print_error((report.unrecorded ? "因无法写出记录而中途停止，另有 " : "因中断而中途停止，另有 ") +
                   std::to_string(report.left) + " 个文件没有处理");
  }
}

// One run up to its last line and the opened folder.
int run_stages(platform& os, const format_table& formats, const run_options& chosen) {
  library files;
  // A folder on the command line is the answer: nothing is asked or read.
  const folder_answer_result answer = chosen.folder ? os.tidy_folder(*chosen.folder) : os.folder_answer();
  if (answer.unusable) {
    os.print_line(kRootUnreadable + printable(answer.folder));
    os.print_error(kNoWorkingFolder);
    return 1;
  }
  files.root = answer.folder;
  const bool picked = !files.root.empty();
  // The folder is shown at the end unless told otherwise; a preview changes
  // nothing, so there is nothing to look at.
  const bool open_at_end = picked && !chosen.no_open && !chosen.dry_run;
  scan_state scan(os, files);
  if (chosen.books_only) scan.formats_only = &formats;
  if (picked) {
    files.root += '/';
    scan.guarded = os.guarded_folders();
    const scan_result scanned = scan_tree(scan, files.root);
    if (scanned != scan_result::done) {
      // A root that has its own separator ("/") is named with it alone.
      os.print_line(kRootUnreadable + printable(answer.folder.ends_with('/') ? answer.folder : files.root));
      if (scanned == scan_result::guarded) {
        os.print_error(kGuarded);
      } else if (const std::string why = folder_problem(scan.why); !why.empty()) {
        os.print_error(kWhy + why);
      }
      return 1;
    }
  }
  // Something was passed over: the run goes on, but does not say all is well.
  const int scan_status = scan.passed_over ? 1 : 0;

  std::vector<duplicate_group> groups = group_duplicates(files.entries);
  os.end_progress();
  if (groups.empty()) {
    os.print_line(kNoDuplicates);
    if (open_at_end) os.open_folder_window(files.root);
    return scan_status;
  }

  // Every keeper is chosen before anything is deleted.
  std::vector<file_entry*> keepers;
  keepers.reserve(groups.size());
  for (duplicate_group& group : groups) keepers.push_back(take_keeper(group, formats));
  const removal_action action = chosen.dry_run ? removal_action::preview
                                : chosen.trash ? removal_action::trash
                                               : removal_action::remove;
  os.hold_interrupts();
  const removal_report report = remove_duplicates(os, files, groups, keepers, action);
  os.end_progress();
  report_summary(os, action, report);
  if (report.interrupted) {
    os.end_for_interrupt();
    return 1;
  }
  if (report.unrecorded) return 1;
  if (open_at_end) os.open_folder_window(files.root);
  return report.trouble ? 1 : scan_status;
}

}  // namespace

int run(platform& os, const format_table& formats, const run_options& chosen) {
  const int status = run_stages(os, formats, chosen);
  os.finish();
  return status;
}

}  // namespace bookcull
