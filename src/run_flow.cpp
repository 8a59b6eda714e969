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

}  // namespace

int run(platform& os, const format_table& format_hj, const options& chosen) {
  Files_Names files;
  // A folder on the command line is the answer: nothing is asked or read.
  files.ml_name = chosen.folder ? os.tidy_folder(*chosen.folder) : os.folder_answer();
  const bool picked = !files.ml_name.empty();
  int status = 0;
  scan_state scan{os, files, {}, {}, {}};
  if (chosen.books_only) scan.formats_only = &format_hj;
  if (picked) {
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
    // The preview (--dry-run) is not wired into the removal yet: until it
    // is, it removes nothing and lists nothing.
    if (!chosen.dry_run) {
      for (const dup_group& group : groups) {
        if (!remove_group(os, group, guard, chosen.trash)) status = 1;
      }
    }
  } else {
    os.print_line(kNoDuplicates);
  }

  if (picked && !chosen.no_open && !chosen.dry_run) os.open_folder(files.ml_name);
  return status;
}

}  // namespace bookcull
