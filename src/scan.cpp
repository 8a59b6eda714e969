#include "scan.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "util/listing_pool.h"
#include "messages.h"
#include "platform/portable/name_order.h"
#include "util/text.h"

namespace bookcull {
namespace {

using namespace messages;

// The file records a scan makes room for at once, when the library has
// more than a small one's.
constexpr std::size_t kEntriesAtOnce = std::size_t{1} << 20;
constexpr std::size_t kSmallLibrary = std::size_t{1} << 14;
// The same for the folder records: a table that doubled would hold its old
// copy and its new one at once.
constexpr std::size_t kFoldersAtOnce = std::size_t{1} << 20;
constexpr std::size_t kFewFolders = std::size_t{1} << 12;

// Appends `name` with every occurrence of '.' followed by `extension` taken
// out, left to right, to `out`.
void append_without(std::string& out, std::string_view name, std::string_view extension) {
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
}

}  // namespace

bool is_trash_folder_name(std::string_view name) {
  if (name == ".Trash") return true;
  if (!name.starts_with(".Trash-") || name.size() == 7) return false;
  return std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<file_entry> make_file_entry(text_store& texts, std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // A '.' among the last six characters: at most five come after it.
  if (count_chars(name.substr(dot + 1)) > 5) return std::nullopt;
  // The base name is every occurrence of '.' and the extension taken out.
  // Usually the only one is the last, and the base name is the name up to
  // it; otherwise it is kept right after the name.
  const std::string_view extension = name.substr(dot);
  if (name.substr(0, dot).find(extension) == std::string_view::npos)
    return file_entry::kept(texts, name, name.substr(0, dot));
  std::string base;
  append_without(base, name, extension.substr(1));
  return file_entry::kept(texts, name, base);
}

namespace {

// Tells that `name` in folder `index`, or that folder itself, could not be
// listed (the reporter says which on standard error).
void report_failure(scan_state& state, std::uint32_t index, std::string_view name = {}) {
  std::string path = folder_path(state.files.folders, index) + std::string(name);
  // A folder is named without the separator its path ends in ("/lib/e").
  if (name.empty() && path.size() > 1 && path.ends_with('/')) path.pop_back();
  line_reporter lines(state.lines);
  (state.out != nullptr ? *state.out : lines).tell({.what = event::kind::unlistable, .path = path});
}

// One regular file of a listing (or a link to one), as the scan takes it.
struct found_file {
  std::string_view name;
  bool link = false;
  bool offline = false;
  file_id target;  // a link's
};

found_file found(const dir_entry& entry) { return {entry.name, entry.link, entry.offline, entry.target}; }

// Takes the file entry of a listing into the library, or keeps a link to
// a file that is no entry aside.
void take_file(scan_state& state, const found_file& entry, std::uint32_t folder) {
  library& files = state.files;
  const auto file = make_file_entry(files.texts, entry.name);
  const bool takes_part =
      file && files.folders[folder].role != folder_role::kept_only &&
      (!state.formats_only || format_rank(file->extension(), *state.formats_only) < state.formats_only->size()) &&
      (!state.excluded || !state.excluded->matches(entry.name));
  if (takes_part) {
    file_entry& taken = files.entries.emplace_back(*file);
    taken.folder = folder;
    taken.link = entry.link;
    taken.offline = entry.offline;
    if (entry.link) files.linked_files.push_back({files.entries.size() - 1, entry.target});
  } else if (entry.link) {
    // The name kept for the entry that takes no part serves the link.
    files.other_links.push_back({folder, file ? file->name() : files.texts.keep(entry.name), entry.target});
  }
}

// What the walk finds, in the order a depth-first walk in listing order
// finds it.
class walk_sink {
 public:
  virtual ~walk_sink() = default;
  // Regular files (and links to them) of folder `folder`, in listing order.
  virtual void files(std::uint32_t folder, const dir_entry* first, const dir_entry* last) = 0;
  // A new folder, `name` in folder `parent`: the next index of the table.
  virtual void folder(std::uint32_t parent, std::string_view name, const file_id& id, folder_role role) = 0;
  // `name` in folder `folder` could not be listed; with no name, the folder.
  virtual void failure(std::uint32_t folder, std::string_view name) = 0;
  // `name` in folder `folder` leads into a guarded folder or a made-up file
  // system: not entered.
  virtual void passed_over(std::uint32_t folder, std::string_view name) = 0;
  // So many folders listed so far.
  virtual void listed(std::size_t folders) = 0;
};

// The sink that builds the library: the scan's own work.
class library_sink final : public walk_sink {
 public:
  explicit library_sink(scan_state& state) : state_(state) {}
  void files(std::uint32_t folder, const dir_entry* first, const dir_entry* last) override {
    make_room(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) take_file(state_, found(*first), folder);
  }
  // The same, for `count` files handed over by another thread: `file(i)`
  // tells file i.
  template <typename file_of>
  void files(std::uint32_t folder, std::size_t count, file_of file) {
    make_room(count);
    for (std::size_t i = 0; i < count; ++i) take_file(state_, file(i), folder);
  }
  void folder(std::uint32_t parent, std::string_view name, const file_id& id, folder_role role) override {
    folder_table& folders = state_.files.folders;
    if (folders.size() == folders.capacity() && folders.size() >= kFewFolders && folders.capacity() < kFoldersAtOnce) {
      folders.reserve(kFoldersAtOnce);
    }
    const std::uint32_t index = folders.add(parent, name, id, role);
    state_.seen_folders.add(index);
    // Said once, where a link first leads out of the chosen folders.
    if (role == folder_role::read_only && folders[parent].role != folder_role::read_only) {
      std::string path = folder_path(folders, index);
      path.pop_back();  // the link's own path, without the separator a folder's path gets
      state_.lines.print_error(kReadOnlyOutside + printable(path));
    }
  }
  void failure(std::uint32_t folder, std::string_view name) override {
    report_failure(state_, folder, name);
    state_.unlisted = true;
  }
  void passed_over(std::uint32_t folder, std::string_view name) override {
    state_.lines.print_error(kPassedOver + printable(folder_path(state_.files.folders, folder) + std::string(name)));
    state_.passed_over = true;
  }
  void listed(std::size_t folders) override {
    state_.lines.show_progress({.folders = folders, .files = state_.files.entries.size()});
  }

 private:
  // Once the library is more than small, room for a large one at once:
  // only what is filled costs memory, and the records never move again
  // while the library grows to that size. (Reserved at the start, the room
  // would cost a small library a millisecond.)
  void make_room(std::size_t more) {
    std::vector<file_entry>& entries = state_.files.entries;
    if (entries.size() + more <= entries.capacity() || entries.size() < kSmallLibrary ||
        entries.capacity() >= kEntriesAtOnce) {
      return;
    }
    entries.reserve(kEntriesAtOnce);
  }

  scan_state& state_;
};

// One folder of the walk, open, and how far it has got in its listing.
struct walk_level {
  listing_pool::folder* open;
  std::uint32_t folder;  // index in library::folders
  folder_role role;
  std::size_t next = 0;   // the listing's next entry
  std::size_t below = 0;  // the next of its sub-folders
};

// What the walk holds every folder it comes to against.
struct walk_rules {
  const std::vector<file_id>& guarded;
  const std::vector<file_id>& trash;
  const std::vector<file_id>& kept_roots;
  const std::vector<file_id>& tidied_roots;
  const name_filter* excluded;  // in a kept library, the parts it leaves out are walked for their links
  bool links_may_hide;          // every folder is placed by where it lies, not only a link's
};

// Where a folder reached through a link (or, where links may hide,
// perhaps) really lies, as the pool's judge finds it on the thread that
// opened it.
enum class place : std::uint8_t {
  in_parent,  // in the folder it was listed in: what that folder is
  kept,       // in a kept library
  tidied,     // in a chosen folder
  outside,    // outside every one of them
  unknown,    // where it lies cannot be told
};

// Where the folder `id`, open as `handle`, listed in the folder `parent`,
// really lies.
place place_of(file_system& os, const walk_rules& rules, folder_handle handle, const file_id& id,
               const file_id& parent) {
  thread_local std::vector<file_id> above;
  above.clear();
  if (!os.folders_above(handle, above)) return place::unknown;
  if (!above.empty() && above.front() == parent) return place::in_parent;
  above.push_back(id);
  for (const file_id& folder : above) {
    if (holds(rules.kept_roots, folder)) return place::kept;
  }
  for (const file_id& folder : above) {
    if (holds(rules.tidied_roots, folder)) return place::tidied;
  }
  return place::outside;
}

// Whether the walk places the folder of `entry` by where it really lies.
bool placed_by_where_it_lies(const walk_rules& rules, const dir_entry& entry) {
  return entry.link || rules.links_may_hide;
}

// The role of a sub-folder, `entry` of a folder whose role is `parent`,
// which lies at `where`. One that really lies in the folder it was listed
// in is what that folder is. When where it lies cannot be told, a link's
// folder is taken as lying outside, and a folder the listing gave as a
// plain one as what its parent is.
folder_role role_of_child(const walk_rules& rules, folder_role parent, const dir_entry& entry, place where) {
  switch (parent) {
    case folder_role::kept_only: return parent;
    case folder_role::kept:
      // Left out by -x: walked still, so that its links keep their targets.
      return rules.excluded != nullptr && rules.excluded->matches(entry.name) ? folder_role::kept_only : parent;
    case folder_role::tidied:
    case folder_role::read_only:
      if (!placed_by_where_it_lies(rules, entry)) return parent;
      switch (where) {
        case place::in_parent: return parent;
        case place::kept: return folder_role::kept;
        case place::tidied: return folder_role::tidied;
        case place::outside: return folder_role::read_only;
        case place::unknown: return entry.link ? folder_role::read_only : parent;
      }
  }
  return parent;
}

// Puts `listing` in byte order of its names. Some file systems hand names
// out in that order already (a check of one pass); others in an order of
// their own (ext4: by a hash of the name), so that each listing is sorted.
// The sort moves small keys, each a name's first eight bytes and its place,
// and compares the names themselves only where those are equal; then every
// entry is moved once, to its place.
void sort_by_bytes(std::vector<dir_entry>& listing) {
  const auto less = [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; };
  if (std::is_sorted(listing.begin(), listing.end(), less)) return;
  struct name_key {
    std::uint64_t head;
    std::size_t at;
  };
  thread_local std::vector<name_key> keys;
  keys.clear();
  for (std::size_t i = 0; i < listing.size(); ++i) keys.push_back({name_head(listing[i].name), i});
  std::sort(keys.begin(), keys.end(), [&listing](const name_key& a, const name_key& b) {
    return a.head != b.head ? a.head < b.head : listing[a.at].name < listing[b.at].name;
  });
  // Entry keys[k].at goes to place k: each cycle of moves followed round
  // once, each place marked done as it is filled.
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].at == start) continue;
    dir_entry moving = std::move(listing[start]);
    std::size_t to = start;
    while (keys[to].at != start) {
      const std::size_t from = keys[to].at;
      listing[to] = std::move(listing[from]);
      keys[to].at = to;
      to = from;
    }
    listing[to] = std::move(moving);
    keys[to].at = to;
  }
}

// Lists the open folder `folder` into `out` in the platform's name order,
// with the identity of what each link to a file leads to. A link whose
// file cannot be looked at now counts as no file.
result<void> take_listing(file_system& os, folder_handle folder, folder_listing& out) {
  if (result<void> listed = os.list_folder(folder, out); !listed) return listed;
  if (os.names_in_order() == name_order::ordinal_ignore_case) {
    const auto less = [](const dir_entry& a, const dir_entry& b) { return ordinal_ignore_case_less(a.name, b.name); };
    if (!std::is_sorted(out.begin(), out.end(), less)) std::sort(out.begin(), out.end(), less);
  } else {
    sort_by_bytes(out.entries);
  }
  for (dir_entry& entry : out) {
    if (!entry.link || entry.kind != entry_kind::regular || entry.target != file_id{}) continue;
    const auto status = os.status(folder, std::string(entry.name));
    if (status && status->regular && status->target) {
      entry.target = *status->target;
    } else {
      entry.kind = entry_kind::other;
    }
  }
  return {};
}

// Whether the folder `id`, open as `handle` and reached from a folder on
// `from_device`, is one the walk must not enter.
bool closed_to_walk(file_system& os, const std::vector<file_id>& guarded, folder_handle handle, const file_id& id,
                    std::uint64_t from_device) {
  if (holds(guarded, id)) return true;
  // A file system of its own begins here: what kind it is tells.
  return id.device != from_device && os.virtual_file_system(handle);
}

// The walk below the chosen folder, `root` in `pool`, folder `root_index`
// of the library: depth first, with a stack of its own rather than the
// program's, so that no depth of tree is too deep. The pool opens and lists
// the folders, on several threads at once; what is found and decided here,
// and in what order, is the same however it did. The pool closes every
// folder, the root too.
void walk(listing_pool& pool, listing_pool::folder* root, std::uint32_t root_index, folder_role root_role,
          const walk_rules& rules, const folder_set& seen, walk_sink& sink) {
  using reached = listing_pool::reached;
  std::vector<walk_level> stack;
  std::uint32_t folders = root_index + 1;
  sink.listed(folders);
  stack.push_back({root, root_index, root_role});
  while (!stack.empty()) {
    walk_level& level = stack.back();
    const folder_listing& listing = level.open->listing;
    // The files up to the next folder, at once.
    const std::size_t first = level.next;
    while (level.next < listing.size() && listing[level.next].kind == entry_kind::regular) ++level.next;
    if (level.next > first) sink.files(level.folder, listing.data() + first, listing.data() + level.next);
    if (level.next == listing.size()) {
      pool.finish(level.open);
      stack.pop_back();
      continue;
    }
    const std::size_t at = level.next++;
    const std::uint32_t parent = level.folder;  // `level` moves when the stack grows
    const folder_role parent_role = level.role;
    listing_pool::folder* child = pool.sub_folder(level.open, level.below++);
    if (child->how == reached::unopened) {
      pool.pass_over(child);
      sink.failure(parent, listing[at].name);
      continue;
    }
    // The desktop's trash is the desktop's: never walked.
    if (holds(rules.trash, child->id)) {
      pool.pass_over(child);
      continue;
    }
    if (child->how == reached::not_entered) {
      pool.pass_over(child);
      sink.passed_over(parent, listing[at].name);
      continue;
    }
    // Reached again through a link or an alias: already scanned, or being
    // scanned further up.
    if (seen.contains(child->id)) {
      pool.pass_over(child);
      continue;
    }
    const std::uint32_t index = folders++;
    const folder_role role = role_of_child(rules, parent_role, listing[at], static_cast<place>(child->verdict));
    sink.folder(parent, listing[at].name, child->id, role);  // seen from now on
    if (child->how == reached::unlisted) pool.list(child);
    if (child->how == reached::failed) {
      pool.finish(child);
      sink.failure(index, {});
      continue;
    }
    sink.listed(folders);
    stack.push_back({child, index, role});
  }
}

}  // namespace

scan_result scan_tree(scan_state& state, const std::string& root) {
  file_system& os = state.os;
  library& files = state.files;
  file_id id;
  const result<folder_handle> opened = os.open_folder({}, root, id);
  if (!opened) {
    state.why = opened.error();
    return scan_result::unreadable;
  }
  const folder_handle root_handle = *opened;
  // The chosen folder is always asked about its file system.
  if (closed_to_walk(os, state.guarded, root_handle, id, ~id.device) || holds(state.trash, id)) {
    os.close_folder(root_handle);
    return scan_result::guarded;
  }
  // Given before, or lying in a folder given before: walked once.
  if (state.seen_folders.contains(id)) {
    os.close_folder(root_handle);
    return scan_result::walked;
  }
  // What it is, whoever walks it: a link that leads back into it leads
  // into a folder of its role.
  std::vector<file_id>& roots = state.root_role == folder_role::kept ? state.kept_roots : state.tidied_roots;
  if (!holds(roots, id)) roots.push_back(id);
  const auto root_index = static_cast<std::uint32_t>(files.folders.size());
  files.folders.add(kNoFolder, root, id, state.root_role);
  state.seen_folders.add(root_index);
  // Folders (and other entries that are no files) whose names are left out
  // are never seen by the walk, nor listed ahead; files are left out where
  // they are taken, so that a link among them still protects its target.
  // In a kept library the folders left out are walked all the same, for
  // their links (the walk marks them). A volume's trash is never walked.
  const bool walk_left_out = state.root_role == folder_role::kept;
  const auto take = [&os, &state, walk_left_out](folder_handle folder, folder_listing& out) -> result<void> {
    if (result<void> listed = take_listing(os, folder, out); !listed) return listed;
    std::erase_if(out.entries, [&state, walk_left_out](const dir_entry& entry) {
      if (entry.kind == entry_kind::regular) return false;
      if (entry.kind == entry_kind::folder && is_trash_folder_name(entry.name)) return true;
      return state.excluded != nullptr && state.excluded->matches(entry.name) &&
             !(walk_left_out && entry.kind == entry_kind::folder);
    });
    return {};
  };
  folder_listing listing;
  if (const result<void> listed = take(root_handle, listing); !listed) {
    state.why = listed.error();
    os.close_folder(root_handle);
    return scan_result::unreadable;
  }
  library_sink builder(state);
  const walk_rules rules{state.guarded,      state.trash,    state.kept_roots,
                         state.tidied_roots, state.excluded, os.links_may_hide()};
  // How the pool lists a folder, and what it finds out about one it opens:
  // whether the walk enters it (one it does not is not listed), and where
  // it really lies when the walk places it so.
  const auto list = [&take](folder_handle folder, folder_listing& out) { return static_cast<bool>(take(folder, out)); };
  const auto judge = [&os, &state, &rules](folder_handle folder, const file_id& folder_id, const file_id& parent_id,
                                           const dir_entry& entry) {
    listing_pool::judgement judged;
    judged.enters =
        !closed_to_walk(os, state.guarded, folder, folder_id, parent_id.device) && !holds(state.trash, folder_id);
    if (judged.enters && placed_by_where_it_lies(rules, entry)) {
      judged.verdict = static_cast<std::uint8_t>(place_of(os, rules, folder, folder_id, parent_id));
    }
    return judged;
  };
  // A thread of its own costs about a millisecond to start: not worth it
  // for a folder with nothing below it to list.
  const bool folders_below = std::any_of(listing.begin(), listing.end(),
                                         [](const dir_entry& entry) { return entry.kind != entry_kind::regular; });
  const std::size_t threads_at_first = state.list_ahead && folders_below && os.lists_in_parallel() ? 1 : 0;
  const std::size_t threads_at_most = threads_at_first == 0 ? 0 : threads_at_first + state.listers_at_most;
  listing_pool pool(os, list, judge, threads_at_first, threads_at_most, state.slow_listing);
  // Folders walked before, from other chosen folders, are not listed ahead.
  state.seen_folders.for_each([&pool](const file_id& walked) { pool.walked_before(walked); });
  walk(pool, pool.start(root_handle, id, listing), root_index, state.root_role, rules, state.seen_folders, builder);
  state.listers_used = pool.threads() - threads_at_first;
  return scan_result::done;
}

}  // namespace bookcull
