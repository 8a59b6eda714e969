#include "run_flow.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "content.h"
#include "folders.h"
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

// What the removal did, on standard error: for a preview what a run would
// delete; for a run what went, what stayed and why, and what stopped it.
void report_summary(platform& os, removal_action action, const removal_report& report) {
  const stop why = report.unrecorded ? stop::output : report.interrupted ? stop::interrupt : stop::none;
  const std::string size = readable_size(report.bytes);
  if (action == removal_action::preview) {
    os.print_error(preview_summary(why, report.sets, report.files, size));
    return;
  }
  const bool trash = action == removal_action::trash;
  os.print_error(removed_summary(trash, report.files, size));
  if (report.not_removed + report.folder_replaced + report.group_kept + report.changed_since_read > 0) {
    os.print_error(stayed_summary(trash, report.not_removed, report.folder_replaced, report.group_kept,
                                  report.changed_since_read));
  }
  if (why != stop::none) os.print_error(stopped_summary(why, report.left));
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
      } else if (const std::string_view words = failure_words(scan.why.kind); !words.empty()) {
        os.print_error(kWhy + std::string(words));
      } else if (!scan.why.message.empty()) {
        os.print_error(kWhy + scan.why.message);
      }
      return 1;
    }
  }
  // Something was passed over: the run goes on, but does not say all is well.
  const int scan_status = scan.passed_over ? 1 : 0;

  // The walk is over: the folders it has been to are known no more.
  scan.seen_folders.clear();
  std::vector<duplicate_group> groups = group_duplicates(files.entries);
  // With contents compared, the folders are opened once for the comparison
  // and the removal.
  std::optional<folder_cache> folders;
  content_result content;
  if (chosen.content) {
    folders.emplace(os, files.folders);
    content = compare_contents(os, *folders, files);
    groups = join_groups(files, groups, content);
  }
  os.end_progress();
  if (groups.empty()) {
    os.print_line(kNoDuplicates);
    if (open_at_end) os.open_folder_window(files.root);
    return content.trouble ? 1 : scan_status;
  }

  // Every keeper is chosen before anything is deleted.
  std::vector<file_entry*> keepers;
  keepers.reserve(groups.size());
  for (duplicate_group& group : groups) {
    keepers.push_back(chosen.content ? take_content_keeper(group, formats) : take_keeper(group, formats));
  }
  if (chosen.content) settle_formats(groups, keepers, files, content);
  const removal_action action = chosen.dry_run ? removal_action::preview
                                : chosen.trash ? removal_action::trash
                                               : removal_action::remove;
  os.hold_interrupts();
  const removal_report report = chosen.content
                                    ? remove_duplicates(os, files, groups, keepers, action, &content, &*folders)
                                    : remove_duplicates(os, files, groups, keepers, action);
  os.end_progress();
  report_summary(os, action, report);
  if (report.interrupted) {
    os.end_for_interrupt();
    return 1;
  }
  if (report.unrecorded) return 1;
  if (open_at_end) os.open_folder_window(files.root);
  return report.trouble || content.trouble ? 1 : scan_status;
}

}  // namespace

int run(platform& os, const format_table& formats, const run_options& chosen) {
  const int status = run_stages(os, formats, chosen);
  os.finish();
  return status;
}

}  // namespace bookcull
