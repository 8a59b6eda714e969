#include "scan.h"

#include <deque>
#include <string_view>
#include <utility>

#include "text.h"

namespace bookcull {
namespace {

constexpr const char* kSubfolderFailure =
    "访问目录出错，可能不是一个目录,或者是奇奇怪怪的文件名";

// `name` with every occurrence of '.' followed by `hj` taken out, left to
// right.
std::string remove_all(std::string_view name, std::string_view hj) {
  std::string out;
  out.reserve(name.size());
  std::size_t from = 0;
  for (std::size_t at; (at = name.find('.', from)) != std::string_view::npos;) {
    if (name.substr(at + 1, hj.size()) == hj) {
      out.append(name, from, at - from);
      from = at + 1 + hj.size();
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
  const std::string_view hj = kept.substr(dot + 1);
  const std::string_view name = kept.substr(name_start);
  const std::size_t first = name.find('.');
  // The usual name, whose one '.' starts the extension, keeps the rest as
  // it is; any other is written anew.
  const std::string_view name_nohj =
      first == dot - name_start ? name.substr(0, first) : texts.keep(remove_all(name, hj));
  return file_entry{kept, name_nohj, hj};
}

std::uint32_t file_tag(std::uint64_t device, std::uint64_t inode) {
  std::uint64_t mixed = (inode ^ (device * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
  mixed ^= mixed >> 31;
  const auto tag = static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
  return tag == 0 ? 1 : tag;
}

namespace {

// list_name, with one listing per level of the tree kept from folder to
// folder, so that the names in it keep their memory.
bool list_level(scan_state& state, const std::string& folder, std::deque<folder_listing>& levels,
                std::size_t depth) {
  if (depth == levels.size()) levels.emplace_back();
  folder_listing& listing = levels[depth];
  if (!state.os.list_folder(folder, listing)) return false;
  // Reached again through a link or an alias: already scanned, or being
  // scanned further up.
  if (!state.seen_folders.insert(listing.id).second) return true;

  std::string path;
  for (const dir_entry& entry : listing.entries) {
    path.assign(folder).append(entry.name);
    const bool regular =
        entry.kind == entry_kind::regular ||
        (entry.kind == entry_kind::unknown && state.os.is_regular_file(path));
    if (regular) {
      const auto file = make_file_entry(state.files.texts, path, folder.size());
      if (file && (!state.formats_only || format_rank(file->hj, *state.formats_only) < state.formats_only->size())) {
        if (entry.link) state.linked_files.push_back(state.files.sort_list.size());
        state.file_tags.push_back(entry.link || entry.inode == 0 ? 0 : file_tag(listing.id.device, entry.inode));
        state.files.sort_list.push_back(*file);
      }
      continue;
    }
    path += '/';
    if (!list_level(state, path, levels, depth + 1)) state.os.print_line(kSubfolderFailure);
  }
  return true;
}

}  // namespace

bool list_name(scan_state& state, const std::string& folder) {
  std::deque<folder_listing> levels;
  return list_level(state, folder, levels, 0);
}

}  // namespace bookcull
