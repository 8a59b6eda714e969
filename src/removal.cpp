#include "removal.h"

#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kDeleted = "删除:";
constexpr const char* kFallback = "删除不了,将调用cmd命令删除！";

}  // namespace

file_ids identify(platform& os, const std::vector<file_entry*>& survivors) {
  file_ids ids;
  for (const file_entry* survivor : survivors) {
    if (auto id = os.identity(std::string(survivor->path))) ids.insert(*id);
  }
  return ids;
}

void remove_group(platform& os, const dup_group& group, const file_ids& protected_files,
                  const std::function<bool(const file_entry&)>& unshared) {
  std::string path;
  for (const file_entry* entry : group) {
    path.assign(entry->path);
    if (!(unshared && unshared(*entry))) {
      if (const auto id = os.identity(path); id && protected_files.contains(*id)) continue;
    }
    if (os.remove_file(path)) {
      os.print_line(kDeleted + printable(path));
    } else {
      os.print_line(kFallback + printable(path));
      os.force_remove(path);
    }
  }
}

}  // namespace bookcull
