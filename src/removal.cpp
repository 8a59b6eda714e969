#include "removal.h"

#include <algorithm>

#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kDeleted = "删除:";
constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";
constexpr const char* kTrashed = "移到回收站:";
constexpr const char* kNotTrashed = "无法移到回收站:";

}  // namespace

removal_guard guard_survivors(platform& os, std::vector<file_entry*> survivors, const std::vector<dup_group>& groups,
                              const std::vector<file_entry>& sort_list,
                              const std::vector<std::uint32_t>& fingerprints) {
  // Asking the system for the identity of every survivor and every file to
  // delete costs a path lookup each, as much as a good part of the removal
  // itself. The fingerprints from the scan spare most of them. When no
  // survivor is a link, a file to delete can be one of theirs only as a hard
  // link, and then it shares that survivor's fingerprint: any entry that is
  // no link and whose fingerprint no survivor has is unshared, and only
  // survivors with the fingerprint of an entry to delete need their
  // identity. A survivor or an entry to delete that is a link (or has no
  // fingerprint) could lead anywhere, and then every survivor's identity is
  // taken.
  const auto fingerprint_of = [&sort_list, &fingerprints](const file_entry& entry) {
    return fingerprints[static_cast<std::size_t>(&entry - sort_list.data())];
  };
  std::vector<std::uint32_t> survivor_prints;
  survivor_prints.reserve(survivors.size());
  for (const file_entry* survivor : survivors) survivor_prints.push_back(fingerprint_of(*survivor));
  std::sort(survivor_prints.begin(), survivor_prints.end());
  const bool prints_tell = survivor_prints.empty() || survivor_prints.front() != 0;

  removal_guard guard;
  guard.unshared = [fingerprint_of, prints_tell, prints = std::move(survivor_prints)](const file_entry& entry) {
    const std::uint32_t print = fingerprint_of(entry);
    return prints_tell && print != 0 && !std::binary_search(prints.begin(), prints.end(), print);
  };
  std::unordered_set<std::uint32_t> wanted;
  for (const dup_group& group : groups) {
    for (const file_entry* entry : group) {
      if (!guard.unshared(*entry)) wanted.insert(fingerprint_of(*entry));
    }
  }
  if (prints_tell && !wanted.contains(0)) {
    std::erase_if(survivors, [&](const file_entry* survivor) { return !wanted.contains(fingerprint_of(*survivor)); });
  }
  for (const file_entry* survivor : survivors) {
    if (auto id = os.identity(std::string(survivor->path))) guard.protected_files.insert(*id);
  }
  return guard;
}

bool remove_group(platform& os, const dup_group& group, const removal_guard& guard, bool to_trash) {
  bool all_moved = true;
  std::string path;
  for (const file_entry* entry : group) {
    path.assign(entry->path);
    if (!guard.unshared(*entry)) {
      if (const auto id = os.identity(path); id && guard.protected_files.contains(*id)) continue;
    }
    if (to_trash) {
      const bool moved = os.move_to_trash(path) == trash_result::moved;
      os.print_line((moved ? kTrashed : kNotTrashed) + printable(path));
      all_moved = all_moved && moved;
    } else if (os.remove_file(path)) {
      os.print_line(kDeleted + printable(path));
    } else {
      os.print_line(kFallback + printable(path));
      os.force_remove(path);
    }
  }
  return all_moved;
}

}  // namespace bookcull
