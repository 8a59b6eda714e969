#include "scan.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "messages.h"
#include "platform/memory.h"
#include "platform/portable/name_order.h"
#include "text.h"

namespace bookcull {
namespace {

using namespace messages;

// The file records a scan makes room for at once, when the library has
// more than a small one's.
constexpr std::size_t kEntriesAtOnce = std::size_t{1} << 20;
constexpr std::size_t kSmallLibrary = std::size_t{1} << 14;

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
  const std::string_view base_name =
      first == dot ? kept.substr(0, first) : texts.keep(remove_all(kept, kept.substr(dot + 1)));
  return file_entry::named(kept, base_name, dot);
}

namespace {

// The fixed line says that something could not be listed; standard error
// says what: `name` in folder `index`, or that folder itself.
void report_failure(scan_state& state, std::uint32_t index, std::string_view name = {}) {
  const std::string path = folder_path(state.files.folders, index) + std::string(name);
  line_reporter lines(state.os);
  (state.out != nullptr ? *state.out : lines).tell({.what = event::kind::unlistable, .path = path});
  state.os.print_error(kSubfolderNamed + printable(path));
}

// Takes the file entry of a listing into the library, or keeps a link to
// a file that is no entry aside.
void take_file(scan_state& state, const dir_entry& entry, std::uint32_t folder) {
  library& files = state.files;
  const auto file = make_file_entry(files.texts, entry.name);
  const bool takes_part =
      file &&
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
  virtual void folder(std::uint32_t parent, const std::string& name, const file_id& id) = 0;
  // `name` in folder `folder` could not be listed; with no name, the folder.
  virtual void failure(std::uint32_t folder, const std::string& name) = 0;
  // `name` in folder `folder` leads into a guarded folder or a made-up file
  // system: not entered.
  virtual void passed_over(std::uint32_t folder, const std::string& name) = 0;
  // So many folders listed so far.
  virtual void listed(std::size_t folders) = 0;
};

// The sink that builds the library: the scan's own work.
class library_sink final : public walk_sink {
 public:
  explicit library_sink(scan_state& state) : state_(state) {}
  void files(std::uint32_t folder, const dir_entry* first, const dir_entry* last) override {
    make_room(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) take_file(state_, *first, folder);
  }
  void folder(std::uint32_t parent, const std::string& name, const file_id& id) override {
    state_.files.folders.push_back({parent, state_.files.texts.keep(name), id});
  }
  void failure(std::uint32_t folder, const std::string& name) override { report_failure(state_, folder, name); }
  void passed_over(std::uint32_t folder, const std::string& name) override {
    state_.os.print_error(kPassedOver + printable(folder_path(state_.files.folders, folder) + name));
    state_.passed_over = true;
  }
  void listed(std::size_t folders) override {
    state_.os.show_progress({.folders = folders, .files = state_.files.entries.size()});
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
    prefer_large_pages(entries.data(), entries.capacity() * sizeof(file_entry));
  }

  scan_state& state_;
};

// One folder of the walk, open, and how far it has got in its listing.
struct walk_level {
  folder_handle handle;
  std::uint32_t folder;  // index in library::folders
  std::uint64_t device;  // the device it is on
  std::size_t next = 0;  // the listing's next entry
};

// Lists the open folder `folder` into `out` in the platform's name order,
// with the identity of what each link to a file leads to. A link whose
// file cannot be looked at now counts as no file.
bool take_listing(platform& os, folder_handle folder, std::vector<dir_entry>& out) {
  if (!os.list_folder(folder, out)) return false;
  if (os.names_in_order() == name_order::ordinal_ignore_case) {
    std::sort(out.begin(), out.end(),
              [](const dir_entry& a, const dir_entry& b) { return ordinal_ignore_case_less(a.name, b.name); });
  } else {
    std::sort(out.begin(), out.end(), [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
  }
  for (dir_entry& entry : out) {
    if (!entry.link || entry.kind != entry_kind::regular || entry.target != file_id{}) continue;
    const auto status = os.status(folder, entry.name);
    if (status && status->regular && status->target) {
      entry.target = *status->target;
    } else {
      entry.kind = entry_kind::other;
    }
  }
  return true;
}

// Whether the folder `id`, open as `handle` and reached from a folder on
// `from_device`, is one the walk must not enter.
bool closed_to_walk(platform& os, const std::vector<file_id>& guarded, folder_handle handle, const file_id& id,
                    std::uint64_t from_device) {
  if (std::find(guarded.begin(), guarded.end(), id) != guarded.end()) return true;
  // A file system of its own begins here: what kind it is tells.
  return id.device != from_device && os.virtual_file_system(handle);
}

// The walk below the chosen folder, open as `root` (whose identity is
// `root_id`), folder `root_index` of the library, and listed into
// `listings[0]`: depth first, with a stack of its own rather than the
// program's, so that no depth of tree is too deep; one listing per level,
// kept from folder to folder so that the names in it keep their memory.
// Closes every folder it opens, `root` too. Folders whose names `excluded`
// matches are passed over.
void walk(platform& os, folder_handle root, std::uint32_t root_index, const file_id& root_id,
          const std::vector<file_id>& guarded, std::unordered_set<file_id, file_id_hash>& seen,
          const name_filter* excluded, std::vector<std::vector<dir_entry>>& listings, walk_sink& sink) {
  std::vector<walk_level> stack;
  std::uint32_t folders = root_index + 1;
  sink.listed(folders);
  stack.push_back({root, root_index, root_id.device});
  file_id id;
  while (!stack.empty()) {
    walk_level& level = stack.back();
    const std::vector<dir_entry>& listing = listings[stack.size() - 1];
    // The files up to the next folder, at once.
    const std::size_t first = level.next;
    while (level.next < listing.size() && listing[level.next].kind == entry_kind::regular) ++level.next;
    if (level.next > first) sink.files(level.folder, listing.data() + first, listing.data() + level.next);
    if (level.next == listing.size()) {
      os.close_folder(level.handle);
      stack.pop_back();
      continue;
    }
    const dir_entry& entry = listing[level.next++];
    if (excluded && excluded->matches(entry.name)) continue;
    const folder_handle child = os.open_folder(level.handle, entry.name, id);
    if (!child) {
      sink.failure(level.folder, entry.name);
      continue;
    }
    if (closed_to_walk(os, guarded, child, id, level.device)) {
      os.close_folder(child);
      sink.passed_over(level.folder, entry.name);
      continue;
    }
    // Reached again through a link or an alias: already scanned, or being
    // scanned further up.
    if (!seen.insert(id).second) {
      os.close_folder(child);
      continue;
    }
    const std::uint32_t index = folders++;
    const std::uint32_t parent = level.folder;  // `level` moves when the stack grows
    sink.folder(parent, entry.name, id);
    if (stack.size() == listings.size()) listings.emplace_back();
    if (!take_listing(os, child, listings[stack.size()])) {
      os.close_folder(child);
      sink.failure(index, {});
      continue;
    }
    sink.listed(folders);
    stack.push_back({child, index, id.device});
  }
}

// A sink that hands what the walk finds to another thread, in order: the
// walk, in a thread of its own, lists folders ahead while the scan builds
// the library from what was listed before.
class handover_sink final : public walk_sink {
 public:
  void files(std::uint32_t folder, const dir_entry* first, const dir_entry* last) override {
    // Copied: the walk lists other folders into the same memory before the
    // scan gets to these.
    next(event::kind::files, folder).entries.assign(first, last);
  }
  void folder(std::uint32_t parent, const std::string& name, const file_id& id) override {
    event& made = next(event::kind::folder, parent);
    made.name = name;
    made.id = id;
  }
  void failure(std::uint32_t folder, const std::string& name) override {
    next(event::kind::failure, folder).name = name;
  }
  void passed_over(std::uint32_t folder, const std::string& name) override {
    next(event::kind::passed_over, folder).name = name;
  }
  void listed(std::size_t folders) override { next(event::kind::listed, static_cast<std::uint32_t>(folders)); }
  // The walk is over.
  void end() {
    next(event::kind::end, 0);
    flush();
  }

  // Passes everything handed over to `sink`, in order, until the end.
  void deliver(walk_sink& sink) {
    std::vector<event> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !full_.empty(); });
        batch.swap(full_.front());
        full_.erase(full_.begin());
      }
      space_.notify_one();
      for (event& got : batch) {
        switch (got.what) {
          case event::kind::files:
            sink.files(got.number, got.entries.data(), got.entries.data() + got.entries.size());
            break;
          case event::kind::folder: sink.folder(got.number, got.name, got.id); break;
          case event::kind::failure: sink.failure(got.number, got.name); break;
          case event::kind::passed_over: sink.passed_over(got.number, got.name); break;
          case event::kind::listed: sink.listed(got.number); break;
          case event::kind::end: return;
        }
      }
      batch.clear();
    }
  }

 private:
  struct event {
    enum class kind : unsigned char { files, folder, failure, passed_over, listed, end } what;
    std::uint32_t number = 0;  // the folder, or the count of folders
    std::vector<dir_entry> entries;
    std::string name;
    file_id id;
  };
  static constexpr std::size_t kBatch = 256;   // events handed over at once
  static constexpr std::size_t kBatches = 16;  // handed over and not yet taken, at most

  event& next(event::kind what, std::uint32_t number) {
    if (filling_.size() == kBatch) flush();
    event& made = filling_.emplace_back();
    made.what = what;
    made.number = number;
    return made;
  }
  void flush() {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return full_.size() < kBatches; });
    full_.push_back(std::move(filling_));
    filling_.clear();
    lock.unlock();
    ready_.notify_one();
  }

  std::vector<event> filling_;
  std::vector<std::vector<event>> full_;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
};

}  // namespace

scan_result scan_tree(scan_state& state, const std::string& root) {
  platform& os = state.os;
  library& files = state.files;
  file_id id;
  const folder_handle root_handle = os.open_folder({}, root, id);
  if (!root_handle) {
    state.why = os.last_failure();
    return scan_result::unreadable;
  }
  // The chosen folder is always asked about its file system.
  if (closed_to_walk(os, state.guarded, root_handle, id, ~id.device)) {
    os.close_folder(root_handle);
    return scan_result::guarded;
  }
  if (!state.seen_folders.insert(id).second) {
    os.close_folder(root_handle);
    return scan_result::walked;
  }
  const auto root_index = static_cast<std::uint32_t>(files.folders.size());
  files.folders.push_back({kNoFolder, files.texts.keep(root), id});
  std::vector<std::vector<dir_entry>> listings(1);
  if (!take_listing(os, root_handle, listings[0])) {
    state.why = os.last_failure();
    os.close_folder(root_handle);
    return scan_result::unreadable;
  }
  library_sink builder(state);
  // A thread of its own costs about a millisecond to start: not worth it
  // for a folder with nothing below it to list.
  const bool folders_below = std::any_of(listings[0].begin(), listings[0].end(),
                                         [](const dir_entry& entry) { return entry.kind != entry_kind::regular; });
  if (!state.list_ahead || !folders_below || !os.lists_in_parallel()) {
    walk(os, root_handle, root_index, id, state.guarded, state.seen_folders, state.excluded, listings, builder);
    return scan_result::done;
  }
  handover_sink handover;
  std::thread walker([&] {
    walk(os, root_handle, root_index, id, state.guarded, state.seen_folders, state.excluded, listings, handover);
    handover.end();
  });
  handover.deliver(builder);
  walker.join();
  return scan_result::done;
}

}  // namespace bookcull
