#include "scan.h"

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

std::optional<file_entry> make_file_entry(text_store& texts, std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // A '.' among the last six characters: at most five come after it.
  if (count_chars(name.substr(dot + 1)) > 5) return std::nullopt;
  const std::string_view kept = texts.keep(name);
  const std::size_t first = kept.find('.');
  // The usual name, whose one '.' starts the extension, keeps the rest as
  // it is; any other is written anew.
  const std::string_view base_name = first == dot ? kept.substr(0, first) : texts.keep(remove_all(kept, kept.substr(dot + 1)));
  return file_entry::named(kept, base_name, dot);
}

namespace {

// The fixed line says that something could not be listed; standard error
// says what: `name` in folder `index`, or that folder itself.
void report_failure(scan_state& state, std::uint32_t index, std::string_view name = {}) {
  state.os.print_line(kSubfolderFailure);
  state.os.print_error(kSubfolderNamed + printable(folder_path(state.files.folders, index) + std::string(name)));
}

// Takes the file entry of a listing into the library, or keeps a link to
// a file that is no entry aside.
void take_file(scan_state& state, const dir_entry& entry, std::uint32_t folder) {
  library& files = state.files;
  auto file = make_file_entry(files.texts, entry.name);
  if (file && state.formats_only &&
      format_rank(file->extension(), *state.formats_only) == state.formats_only->size()) {
    file.reset();
  }
  if (file) {
    file->folder = folder;
    file->link = entry.link;
    if (entry.link) state.linked_files.push_back(files.entries.size());
    files.entries.push_back(*file);
  } else if (entry.link) {
    files.other_links.push_back({folder, files.texts.keep(entry.name)});
  }
}

// One folder of the walk, open, with its listing and how far it has got.
struct walk_level {
  folder_handle handle;
  std::uint32_t folder;  // index in library::folders
  std::size_t next = 0;  // the listing's next entry
};

}  // namespace

scan_result scan_tree(scan_state& state, const std::string& root) {
  platform& os = state.os;
  library& files = state.files;
  file_id id;
  const folder_handle root_handle = os.open_folder({}, root, id);
  if (!root_handle) return scan_result::unreadable;
  for (const file_id& guarded : state.guarded) {
    if (guarded == id) {
      os.close_folder(root_handle);
      return scan_result::guarded;
    }
  }
  state.seen_folders.insert(id);
  files.folders.push_back({kNoFolder, files.texts.keep(root), id});

  // Depth first, with a stack of its own rather than the program's, so that
  // no depth of tree is too deep; one listing per level, kept from folder
  // to folder so that the names in it keep their memory.
  std::vector<walk_level> stack;
  std::vector<std::vector<dir_entry>> listings(1);
  if (!os.list_folder(root_handle, listings[0])) {
    os.close_folder(root_handle);
    return scan_result::unreadable;
  }
  os.show_progress({.folders = 1, .files = 0});
  stack.push_back({root_handle, 0});
  while (!stack.empty()) {
    walk_level& level = stack.back();
    const std::vector<dir_entry>& listing = listings[stack.size() - 1];
    if (level.next == listing.size()) {
      os.close_folder(level.handle);
      stack.pop_back();
      continue;
    }
    const dir_entry& entry = listing[level.next++];
    if (entry.kind == entry_kind::regular) {
      take_file(state, entry, level.folder);
      continue;
    }
    const folder_handle child = os.open_folder(level.handle, entry.name, id);
    if (!child) {
      report_failure(state, level.folder, entry.name);
      continue;
    }
    // Reached again through a link or an alias: already scanned, or being
    // scanned further up.
    if (!state.seen_folders.insert(id).second) {
      os.close_folder(child);
      continue;
    }
    const auto index = static_cast<std::uint32_t>(files.folders.size());
    files.folders.push_back({level.folder, files.texts.keep(entry.name), id});
    if (stack.size() == listings.size()) listings.emplace_back();
    if (!os.list_folder(child, listings[stack.size()])) {
      os.close_folder(child);
      report_failure(state, index);
      continue;
    }
    os.show_progress({.folders = files.folders.size(), .files = files.entries.size()});
    stack.push_back({child, index});
  }
  return scan_result::done;
}

}  // namespace bookcull
