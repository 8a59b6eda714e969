#include "scan.h"

#include <utility>

#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kSubfolderFailure =
    "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";

// `name` with every occurrence of `suffix` taken out, left to right.
std::string remove_all(const std::string& name, const std::string& suffix) {
  std::string out;
  out.reserve(name.size());
  std::size_t from = 0;
  for (std::size_t at; (at = name.find(suffix, from)) != std::string::npos;
       from = at + suffix.size()) {
    out.append(name, from, at - from);
  }
  out.append(name, from, std::string::npos);
  return out;
}

}  // namespace

std::optional<file_entry> make_file_entry(std::string path, std::size_t name_start) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return std::nullopt;
  std::string hj = path.substr(dot + 1);
  // A '.' among the last six characters: at most five come after it.
  if (count_chars(hj) > 5) return std::nullopt;
  std::string name_nohj = remove_all(path.substr(name_start), "." + hj);
  return file_entry{std::move(path), std::move(name_nohj), std::move(hj)};
}

bool list_name(scan_state& state, const std::string& folder) {
  folder_listing listing;
  if (!state.os.list_folder(folder, listing)) return false;
  // Reached again through a link or an alias: already scanned, or being
  // scanned further up.
  if (!state.seen_folders.insert(listing.id).second) return true;

  for (const dir_entry& entry : listing.entries) {
    std::string path = folder + entry.name;
    const bool regular =
        entry.kind == entry_kind::regular ||
        (entry.kind == entry_kind::unknown && state.os.is_regular_file(path));
    if (regular) {
      if (auto file = make_file_entry(std::move(path), folder.size())) {
        if (entry.link) state.linked_files.push_back(state.files.sort_list.size());
        state.files.sort_list.push_back(std::move(*file));
      }
      continue;
    }
    path += '/';
    if (!list_name(state, path)) state.os.print_line(kSubfolderFailure);
  }
  return true;
}

}  // namespace bookcull
