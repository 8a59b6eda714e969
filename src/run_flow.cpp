#include "run_flow.h"

#include <utility>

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

// One run up to its last line and the opened folder.
int run_stages(platform& os, const format_table& format_hj) {
  Files_Names files;
  files.ml_name = os.folder_answer();
  const bool chosen = !files.ml_name.empty();
  scan_state scan{os, files, {}, {}, {}};
  if (chosen) {
    files.ml_name += '/';
    if (!list_name(scan, files.ml_name)) {
      os.print_line(kRootUnreadable + printable(files.ml_name));
      return 1;
    }
  }

  std::vector<dup_group> groups = group_duplicates(files.sort_list);
  if (!groups.front().empty()) {
    // Every keeper is chosen before anything is deleted.
    std::vector<file_entry*> survivors;
    for (dup_group& group : groups) survivors.push_back(take_keeper(group, format_hj));
    // A link that stays must not be left pointing at nothing: the file it
    // leads to survives too.
    for (const std::size_t index : scan.linked_files) {
      if (!files.sort_list[index].repeat) survivors.push_back(&files.sort_list[index]);
    }

    const removal_guard guard = guard_survivors(os, std::move(survivors), groups, files.sort_list, scan.file_tags);
    for (const dup_group& group : groups) remove_group(os, group, guard);
  } else {
    os.print_line(kNoDuplicates);
  }

  if (chosen) os.open_folder(files.ml_name);
  return 0;
}

}  // namespace

int run(platform& os, const format_table& format_hj) {
  const int status = run_stages(os, format_hj);
  os.finish();
  return status;
}

}  // namespace bookcull
