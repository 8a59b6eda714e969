#include "run_flow.h"

#include "grouping.h"
#include "records.h"
#include "removal.h"
#include "scan.h"
#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kNoDuplicates =
    "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！";
constexpr const char* kRootUnreadable = "无法访问所选目录:";
// On standard error.
constexpr const char* kNoWorkingFolder = "无法确定当前目录，相对路径无从谈起：请给出完整路径。";
constexpr const char* kGuarded =
    "这是整个文件系统的根目录、用户主目录或系统目录，整理它会删掉许多与书无关的文件。请选择存放书籍的子目录。";

// One run up to its last line and the opened folder.
int run_stages(platform& os, const format_table& formats) {
  library files;
  const folder_answer_result answer = os.folder_answer();
  if (answer.unusable) {
    os.print_line(kRootUnreadable + printable(answer.folder));
    os.print_error(kNoWorkingFolder);
    return 1;
  }
  files.root = answer.folder;
  const bool chosen = !files.root.empty();
  scan_state scan{os, files, {}, {}, {}};
  if (chosen) {
    files.root += '/';
    scan.guarded = os.guarded_folders();
    const scan_result scanned = scan_tree(scan, files.root);
    if (scanned != scan_result::done) {
      os.print_line(kRootUnreadable + printable(files.root));
      if (scanned == scan_result::guarded) os.print_error(kGuarded);
      return 1;
    }
  }

  std::vector<duplicate_group> groups = group_duplicates(files.entries);
  os.end_progress();
  if (groups.front().empty()) {
    os.print_line(kNoDuplicates);
    if (chosen) os.open_folder_window(files.root);
    return 0;
  }

  // Every keeper is chosen before anything is deleted.
  std::vector<file_entry*> keepers;
  keepers.reserve(groups.size());
  for (duplicate_group& group : groups) keepers.push_back(take_keeper(group, formats));
  os.hold_interrupts();
  const removal_report report = remove_duplicates(os, files, groups, keepers, scan.linked_files);
  os.end_progress();
  if (report.interrupted) {
    os.end_for_interrupt();
    return 1;
  }
  if (report.unrecorded) return 1;
  os.open_folder_window(files.root);
  return report.trouble ? 1 : 0;
}

}  // namespace

int run(platform& os, const format_table& formats) {
  const int status = run_stages(os, formats);
  os.finish();
  return status;
}

}  // namespace bookcull
