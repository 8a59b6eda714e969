#include "run_flow.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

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

int run(platform& os, const format_table& format_hj) {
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

    // Asking the system for the identity of every survivor and every file
    // to delete costs a path lookup each, as much as a good part of the
    // removal itself. The fingerprints from the scan spare most of them.
    // When no survivor is a link, a file to delete can be one of theirs only
    // as a hard link, and then it shares that survivor's fingerprint: any
    // entry that is no link and whose fingerprint no survivor has is
    // unshared, and only survivors with the fingerprint of an entry to
    // delete need their identity. A survivor or an entry to delete that is
    // a link (or has no fingerprint) could lead anywhere, and then every
    // survivor's identity is taken. Either way they are all taken before
    // anything is deleted.
    const auto tag_of = [&](const file_entry& entry) {
      return scan.file_tags[static_cast<std::size_t>(&entry - files.sort_list.data())];
    };
    std::vector<std::uint32_t> survivor_tags;
    survivor_tags.reserve(survivors.size());
    for (const file_entry* survivor : survivors) survivor_tags.push_back(tag_of(*survivor));
    std::sort(survivor_tags.begin(), survivor_tags.end());
    const bool tags_tell = survivor_tags.empty() || survivor_tags.front() != 0;
    const auto unshared = [&](const file_entry& entry) {
      const std::uint32_t tag = tag_of(entry);
      return tags_tell && tag != 0 && !std::binary_search(survivor_tags.begin(), survivor_tags.end(), tag);
    };
    std::unordered_set<std::uint32_t> wanted_tags;
    for (const dup_group& group : groups) {
      for (const file_entry* entry : group) {
        if (!unshared(*entry)) wanted_tags.insert(tag_of(*entry));
      }
    }
    if (tags_tell && !wanted_tags.contains(0)) {
      std::erase_if(survivors, [&](const file_entry* survivor) { return !wanted_tags.contains(tag_of(*survivor)); });
    }
    const file_ids protected_files = identify(os, survivors);
    for (const dup_group& group : groups) remove_group(os, group, protected_files, unshared);
  } else {
    os.print_line(kNoDuplicates);
  }

  if (chosen) os.open_folder(files.ml_name);
  return 0;
}

}  // namespace bookcull
