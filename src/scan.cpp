#include "scan.h"

#include <deque>
#include <string_view>
#include <utility>

#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kSubfolderFailure =
    "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";
// On standard error.
constexpr const char* kSubfolderNamed = "无法访问:";

// `name` with every occurrence of '.' followed by `extension` taken out, left to
// right.
std::string remove_all(std::string_view name, std::string_view extension) {
  std::string out;
  out.reserve(name.size());
  std::size_t from = 0;
  for (std::size_t at; (at = name.find('.', from)) != std::string_view::npos;) {
    if (name.substr(at + 1, extension.size()) == extension) {
      out.append(name, from, at - from);
      from = at + 1 + extension.size();
    } else {
      out.append(name, from, at + 1 - from);
      from = at + 1;
    }
  }
  out.append(name, from);
  return out;
}

}  // namespace

std::optional<file_entry> make_file_entry(text_store& texts, std::string_view path, std::size_t name_start) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < name_start) return std::nullopt;
  // A '.' among the last six characters: at most five come after it.
  if (count_chars(path.substr(dot + 1)) > 5) return std::nullopt;
  const std::string_view kept = texts.keep(path);
  const std::string_view extension = kept.substr(dot + 1);
  const std::string_view name = kept.substr(name_start);
  const std::size_t first = name.find('.');
  // The usual name, whose one '.' starts the extension, keeps the rest as
  // it is; any other is written anew.
  const std::string_view base_name =
      first == dot - name_start ? name.substr(0, first) : texts.keep(remove_all(name, extension));
  file_entry entry{kept, base_name, extension};
  entry.name_size = static_cast<std::uint32_t>(path.size() - name_start);
  return entry;
}

namespace {

// Closes an open folder when it goes out of scope.
struct folder_closer {
  platform& os;
  folder_handle handle;
  ~folder_closer() {
    if (handle) os.close_folder(handle);
  }
};

// The fixed line says that something could not be listed; standard error
// says what.
void report_failure(scan_state& state, const std::string& path) {
  state.os.print_line(kSubfolderFailure);
  state.os.print_error(kSubfolderNamed + printable(path));
}

// scan_tree below the chosen folder, with one listing per level of the tree
// kept from folder to folder, so that the names in it keep their memory.
bool list_level(scan_state& state, folder_handle handle, std::uint32_t index, const std::string& folder,
                std::deque<std::vector<dir_entry>>& levels, std::size_t depth) {
  if (depth == levels.size()) levels.emplace_back();
  std::vector<dir_entry>& listing = levels[depth];
  if (!state.os.list_folder(handle, listing)) return false;

  library& files = state.files;
  state.os.show_progress({.folders = files.folders.size(), .files = files.entries.size()});
  std::string path;
  for (const dir_entry& entry : listing) {
    path.assign(folder).append(entry.name);
    if (entry.kind == entry_kind::regular) {
      auto file = make_file_entry(files.texts, path, folder.size());
      if (file && state.formats_only && format_rank(file->extension, *state.formats_only) == state.formats_only->size()) {
        file.reset();
      }
      if (file) {
        file->folder = index;
        file->link = entry.link;
        if (entry.link) state.linked_files.push_back(files.entries.size());
        files.entries.push_back(*file);
      } else if (entry.link) {
        files.other_links.push_back({index, files.texts.keep(entry.name)});
      }
      continue;
    }
    file_id id;
    const folder_closer child{state.os, state.os.open_folder(handle, entry.name, id)};
    if (!child.handle) {
      report_failure(state, path);
      continue;
    }
    // Reached again through a link or an alias: already scanned, or being
    // scanned further up.
    if (!state.seen_folders.insert(id).second) continue;
    const auto child_index = static_cast<std::uint32_t>(files.folders.size());
    files.folders.push_back({index, files.texts.keep(entry.name), id});
    path += '/';
    if (!list_level(state, child.handle, child_index, path, levels, depth + 1)) report_failure(state, path);
  }
  return true;
}

}  // namespace

scan_result scan_tree(scan_state& state, const std::string& folder) {
  file_id id;
  const folder_closer root{state.os, state.os.open_folder({}, folder, id)};
  if (!root.handle) return scan_result::unreadable;
  for (const file_id& guarded : state.guarded) {
    if (guarded == id) return scan_result::guarded;
  }
  state.seen_folders.insert(id);
  state.files.folders.push_back({kNoFolder, state.files.texts.keep(folder), id});
  std::deque<std::vector<dir_entry>> levels;
  return list_level(state, root.handle, 0, folder, levels, 0) ? scan_result::done : scan_result::unreadable;
}

}  // namespace bookcull
