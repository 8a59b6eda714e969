#include "run_flow.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "grouping.h"
#include "messages.h"
#include "records.h"
#include "removal.h"
#include "scan.h"
#include "text.h"

namespace bookcull {
namespace {

using namespace messages;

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
      os.print_line(kRootUnreadable + printable(files.root));
      if (scanned == scan_result::guarded) os.print_error(kGuarded);
      return 1;
    }
  }

  std::vector<duplicate_group> groups = group_duplicates(files.entries);
  os.end_progress();
  if (groups.empty()) {
    os.print_line(kNoDuplicates);
    if (open_at_end) os.open_folder_window(files.root);
    return 0;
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
  if (action == removal_action::preview) {
    os.print_error(kPreviewSummary + std::to_string(report.sets) + " 组重复，" + std::to_string(report.files) +
                   " 个文件，共 " + readable_size(report.bytes) + "。");
  }
  if (report.interrupted) {
    os.end_for_interrupt();
    return 1;
  }
  if (report.unrecorded) return 1;
  if (open_at_end) os.open_folder_window(files.root);
  return report.trouble ? 1 : 0;
}

}  // namespace

int run(platform& os, const format_table& formats, const run_options& chosen) {
  const int status = run_stages(os, formats, chosen);
  os.finish();
  return status;
}

}  // namespace bookcull
