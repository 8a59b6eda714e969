/*
 * Implements the platform in memory over a map from canonical absolute path to node, each node
 * holding an identity, a size or bytes, a modification tick and, for folders, child names in the
 * order they were made. Lookups go through real_path, which walks one component at a time and
 * follows links; find keeps a final link and resolve follows it. Folder and file handles index
 * vectors that never shrink, and an open folder is found again by identity, so it follows moves.
 * Platform calls go through record, whose on_event hook can change the tree before the call acts.
 */
#include "fake_platform.h"

#include <algorithm>

namespace bookcull {
namespace {

// "/a//b/" and "/a/b" name the same node.
std::string canonical(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Splits at the last '/': "/lib/b" gives {"/lib", "b"}, and "/lib" gives {"/", "lib"}, as a slash
// at index 0 leaves the root as parent.
std::pair<std::string, std::string> split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string with_slash(const std::string& path) { return path == "/" ? path : path + "/"; }

}  // namespace

// The event is stored before on_event runs; since most calls record before they act, whatever the
// hook changes is already in place for the call that triggered it.
void fake_platform::record(const std::string& event) {
  events.push_back(event);
  if (on_event) on_event(event);
}

// Missing parents are made first through add_folder, which comes back here, so a parent gets a
// smaller inode and an earlier tick than its child. Appending the name to the parent's children
// fixes listing order; the device is 2 under a virtual root, 1 elsewhere.
fake_platform::node& fake_platform::make(const std::string& raw, node_type type) {
  const std::string path = canonical(raw);
  if (path != "/") {
    const auto [parent, name] = split(path);
    if (nodes_.find(parent) == nodes_.end()) add_folder(parent);
    nodes_.at(parent).children.push_back(name);
  }
  node& made = nodes_[path];
  // Below the top of a made-up file system, on its device.
  std::uint64_t device = 1;
  for (const std::string& top : virtual_roots_) {
    if (path == top || path.starts_with(with_slash(top))) device = 2;
  }
  made = node{type, {device, next_inode_++, 0}, {}, 0, std::nullopt, clock_++, {}};
  return made;
}

// The root is registered before the folder is made, so make already puts the folder itself on
// device 2.
void fake_platform::add_virtual_file_system(const std::string& path) {
  virtual_roots_.insert(canonical(path));
  add_folder(path);
}

bool fake_platform::virtual_file_system(folder_handle folder) {
  const auto path = folder_of(folder);
  record("statfs " + path.value_or("?"));
  return path && nodes_.at(canonical(*path)).id.device == 2;
}

void fake_platform::add_folder(const std::string& path) { make(path, node_type::folder); }
void fake_platform::add_file(const std::string& path, std::uint64_t size) { make(path, node_type::file).size = size; }
void fake_platform::add_file_with(const std::string& path, const std::string& content) {
  node& made = make(path, node_type::file);
  made.size = content.size();
  made.content = content;
}

// Links are followed, and the path must lead to an existing node. Handles already open keep the
// bytes copied when they were opened.
void fake_platform::rewrite(const std::string& path, const std::string& content) {
  const auto real = real_path(path, true);
  node& file = nodes_.at(*real);
  file.content = content;
  file.size = content.size();
  file.modified = clock_++;
}

void fake_platform::touch(const std::string& path) { nodes_.at(*real_path(path, true)).modified = clock_++; }

void fake_platform::add_other(const std::string& path) { make(path, node_type::other); }

// make hands out a fresh inode, which is then replaced by the existing file's id, so status
// reports both names as one file.
void fake_platform::add_hard_link(const std::string& path, const std::string& existing) {
  // The same file under another name: its identity, bytes and times.
  const node file = nodes_.at(canonical(existing));
  node& made = make(path, node_type::file);
  made.id = file.id;
  made.size = file.size;
  made.content = file.content;
  made.modified = file.modified;
}

void fake_platform::add_link(const std::string& path, const std::string& target) {
  make(path, node_type::link).target = canonical(target);
}

// Rekeys every node at `from` or below by swapping the prefix: moving "/lib/b" to "/x/b" turns
// "/lib/b/cover.jpg" into "/x/b/cover.jpg", and the with_slash test keeps "/lib/bb" out. Ids and
// child lists travel with the nodes, so folder_of still finds an open folder.
void fake_platform::move(const std::string& raw_from, const std::string& raw_to) {
  const std::string from = canonical(raw_from), to = canonical(raw_to);
  std::map<std::string, node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == from || it->first.starts_with(with_slash(from))) {
      moved[to + it->first.substr(from.size())] = std::move(it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  const auto [old_parent, old_name] = split(from);
  auto& siblings = nodes_.at(old_parent).children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), old_name));
  const auto [new_parent, new_name] = split(to);
  if (nodes_.find(new_parent) == nodes_.end()) add_folder(new_parent);
  nodes_.at(new_parent).children.push_back(new_name);
  nodes_.merge(moved);
}

void fake_platform::take_away(const std::string& path) { erase(path); }

// A link in the middle, and a last one when follow_last, is replaced by its target's real path,
// resolved from the root at depth + 1; more than 40 nested links count as a loop. With /lib/l
// linking to /books, "/lib/l/x.pdf" gives "/books/x.pdf", while "/lib/l" without follow_last stays
// "/lib/l".
std::optional<std::string> fake_platform::real_path(const std::string& path, bool follow_last, int depth) const {
  if (depth > 40) return std::nullopt;  // a loop of links
  std::string real = "/";
  const std::string wanted = canonical(path);
  std::size_t start = 1;
  while (start <= wanted.size()) {
    std::size_t end = wanted.find('/', start);
    if (end == std::string::npos) end = wanted.size();
    if (end == start) break;
    const std::string next = with_slash(real) + wanted.substr(start, end - start);
    const auto it = nodes_.find(next);
    if (it == nodes_.end()) return std::nullopt;
    const bool last = end == wanted.size();
    if (it->second.type == node_type::link && (!last || follow_last)) {
      const auto target = real_path(it->second.target, true, depth + 1);
      if (!target) return std::nullopt;
      real = *target;
    } else {
      real = next;
    }
    start = end + 1;
  }
  return real;
}

const fake_platform::node* fake_platform::find(const std::string& path) const {
  const auto real = real_path(path, false);
  return real ? &nodes_.at(*real) : nullptr;
}

const fake_platform::node* fake_platform::resolve(const std::string& path) const {
  const auto real = real_path(path, true);
  return real ? &nodes_.at(*real) : nullptr;
}

bool fake_platform::exists(const std::string& path) const { return find(path) != nullptr; }

// Acts on the link itself, not its target. Folders are refused, so remove_file, force_remove and
// take_away fail on them; the name also leaves the parent's children.
bool fake_platform::erase(const std::string& path) {
  const auto real = real_path(path, false);
  if (!real || nodes_.at(*real).type == node_type::folder) return false;
  nodes_.erase(*real);
  const auto [parent, name] = split(*real);
  auto& siblings = nodes_.at(parent).children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), name));
  return true;
}

// The handle's value indexes both handles_ and opened_at_. When the opening path no longer holds a
// folder with the same id, every node is scanned for that id, which finds the folder after a move.
std::optional<std::string> fake_platform::folder_of(folder_handle folder) const {
  const file_id id = handles_.at(static_cast<std::size_t>(folder.value));
  // Where it was opened, unless it has moved since.
  const std::string& at = opened_at_.at(static_cast<std::size_t>(folder.value));
  if (const auto it = nodes_.find(at);
      it != nodes_.end() && it->second.type == node_type::folder && it->second.id == id) {
    return with_slash(at);
  }
  for (const auto& [path, n] : nodes_) {
    if (n.type == node_type::folder && n.id == id) return with_slash(path);
  }
  return std::nullopt;
}

folder_answer_result fake_platform::folder_answer() {
  record("answer " + answer);
  return {answer, answer_unusable};
}

// Walks from each guarded path up to the root, keeping the id of each step that resolves: "/lib/b"
// gives /lib/b, /lib and /. Ancestors shared by several paths repeat.
std::vector<file_id> fake_platform::guarded_folders() {
  std::vector<file_id> ids;
  for (const std::string& path : guarded) {
    // The folder and every folder above it.
    for (std::string at = canonical(path);; at = split(at).first) {
      if (const node* folder = resolve(at)) ids.push_back(folder->id);
      if (at == "/") break;
    }
  }
  return ids;
}

// Starts from where the folder is now, so a folder opened through a link reports its target's
// ancestors; its own id is left out: "/lib/b/" yields /lib, then /.
bool fake_platform::folders_above(folder_handle folder, std::vector<file_id>& out) {
  const auto where = folder_of(folder);
  record("above " + where.value_or("?"));
  if (!where || placeless.contains(canonical(*where))) return false;
  // Where the folder really is, not the way it was reached.
  for (std::string at = canonical(*where); at != "/";) {
    at = split(at).first;
    out.push_back(nodes_.at(at).id);
  }
  return true;
}

std::vector<file_id> fake_platform::trash_folders() {
  std::vector<file_id> ids;
  for (const std::string& path : trash) {
    if (const node* folder = resolve(path)) ids.push_back(folder->id);
  }
  return ids;
}

// Without a parent, `name` is the whole path; with one, it is appended to the parent's current
// location. Links are followed, so opening a link to a folder opens its target, whose real path
// goes into opened_at_.
result<folder_handle> fake_platform::open_folder(folder_handle parent, const std::string& name, file_id& id) {
  std::string path = name;
  if (parent) {
    const auto where = folder_of(parent);
    if (!where) return failure{};
    path = *where + name;
  }
  record("opendir " + path);
  const node* folder = resolve(path);
  if (folder == nullptr || folder->type != node_type::folder) return failure{};
  id = folder->id;
  handles_.push_back(id);
  opened_at_.push_back(*real_path(path, true));
  ++open_count_;
  return folder_handle{static_cast<std::intptr_t>(handles_.size() - 1)};
}

void fake_platform::close_folder(folder_handle folder) {
  handles_.at(static_cast<std::size_t>(folder.value)) = {};
  --open_count_;
}

// Fails for a gone folder or an unlistable path, compared without the trailing '/'. A child's kind
// comes from what it resolves to, so a dangling link is `other`, while the link flag comes from
// the child itself.
result<void> fake_platform::list_folder(folder_handle handle, folder_listing& out) {
  const auto path = folder_of(handle);
  record("list " + path.value_or("?"));
  if (!path || unlistable.contains(canonical(*path))) return failure{};
  out.clear();
  for (const std::string& name : nodes_.at(canonical(*path)).children) {
    const node* child = find(*path + name);
    const node* target = resolve(*path + name);
    const entry_kind kind = target == nullptr                   ? entry_kind::other
                            : target->type == node_type::file   ? entry_kind::regular
                            : target->type == node_type::folder ? entry_kind::folder
                                                                : entry_kind::other;
    // With hide_links, a link to a folder loses its link flag and reads as a plain folder.
    const bool hidden = hide_links && kind == entry_kind::folder;
    dir_entry& listed = out.add(name);
    listed.kind = kind;
    listed.link = child->type == node_type::link && !hidden;
    listed.offline = offline.contains(*path + name);
  }
  return {};
}

// A gone folder is recorded as "?/" plus the name and fails. `own` describes the entry itself; the
// target fields are set only when it resolves, so a dangling link reports its own id and link but
// nothing else.
std::optional<entry_status> fake_platform::status(folder_handle handle, const std::string& name) {
  const auto folder = folder_of(handle);
  const std::string path = folder.value_or("?/") + name;
  record("status " + path);
  if (!folder || unstatable.contains(path)) return std::nullopt;
  const node* own = find(path);
  if (own == nullptr) return std::nullopt;
  entry_status status;
  status.own = own->id;
  status.link = own->type == node_type::link;
  if (const node* target = resolve(path)) {
    status.target = target->id;
    status.regular = target->type == node_type::file;
    status.size = target->size;
    status.modified = target->modified;
  }
  return status;
}

// The reading mode is ignored. The bytes are copied into files_ now, so a later rewrite does not
// change what this handle reads.
std::optional<opened_file> fake_platform::open_file(folder_handle handle, const std::string& name,
                                                    file_reading /*reading*/) {
  const auto folder = folder_of(handle);
  const std::string path = folder.value_or("?/") + name;
  record("open " + path);
  if (!folder || unopenable.contains(path) || offline.contains(path)) return std::nullopt;
  const node* file = resolve(path);
  if (file == nullptr || file->type != node_type::file) return std::nullopt;
  files_.push_back({path, file->content.value_or(std::string(file->size, '\0')), true});
  ++open_files_count_;
  return opened_file{{static_cast<std::intptr_t>(files_.size() - 1)}, file->id, file->size, file->modified};
}

std::optional<std::size_t> fake_platform::read_file(file_handle handle, std::uint64_t offset, char* buffer,
                                                    std::size_t size) {
  const open_file_record& file = files_.at(static_cast<std::size_t>(handle.value));
  record("read " + file.path);
  if (!file.open || unreadable.contains(file.path)) return std::nullopt;
  // At or past the end gives 0; otherwise what remains, at most `size`: 10 bytes read at offset 8
  // for 4 gives 2.
  if (offset >= file.content.size()) return 0;
  const std::size_t got = std::min<std::size_t>(size, file.content.size() - offset);
  std::copy_n(file.content.data() + offset, got, buffer);
  bytes_read += got;
  return got;
}

// The record stays, so reading through a closed handle fails.
void fake_platform::close_file(file_handle handle) {
  files_.at(static_cast<std::size_t>(handle.value)).open = false;
  --open_files_count_;
}

// Only successes are listed and counted. removals_ grows only after hold_interrupts, as the &&
// stops it otherwise, and move_to_trash shares it: with a limit of 2, the second removal after
// holding notes an interrupt.
result<void> fake_platform::remove_file(folder_handle handle, const std::string& name) {
  const auto folder = folder_of(handle);
  const std::string path = folder.value_or("?/") + name;
  record("remove " + path);
  if (!folder || undeletable.contains(path) || !erase(path)) return failure{};
  removed.push_back(path);
  if (holding_ && ++removals_ >= interrupt_after_removals) interrupted_ = true;
  return {};
}

result<void> fake_platform::force_remove(folder_handle handle, const std::string& name) {
  const auto folder = folder_of(handle);
  const std::string path = folder.value_or("?/") + name;
  record("force " + path);
  forced.push_back(path);
  if (!folder || force_undeletable.contains(path) || !erase(path)) return failure{};
  return {};
}

void fake_platform::open_folder_window(const std::string& path) {
  record("window " + path);
  opened.push_back(path);
}

// Every attempt is recorded, but a line is kept only while fewer than lines_that_can_be_written
// are: with a limit of 2, the third call returns false.
bool fake_platform::print_line(const std::string& line) {
  record("print " + line);
  if (printed.size() >= lines_that_can_be_written) return false;
  printed.push_back(line);
  return true;
}

void fake_platform::print_error(const std::string& line) {
  record("error " + line);
  errors.push_back(line);
}

void fake_platform::hold_interrupts() {
  record("hold interrupts");
  holding_ = true;
}

bool fake_platform::interrupted() { return interrupted_; }

void fake_platform::end_for_interrupt() {
  record("end for interrupt");
  ended_for_interrupt = true;
}

void fake_platform::finish() { events.push_back("finish"); }

// An empty answer gives a default result. A relative one is joined to current_folder and only has
// repeated and trailing slashes tidied: "books/" becomes "/home/me/books".
folder_answer_result fake_platform::tidy_folder(const std::string& given) {
  record("tidy " + given);
  if (given.empty()) return {};
  return {canonical(given.front() == '/' ? given : current_folder + "/" + given), false};
}

// no_trash makes every file fail as unsupported before any other check. The third argument is
// unused; folders and missing entries fail.
result<void> fake_platform::move_to_trash(folder_handle handle, const std::string& name, const std::string&) {
  // Through the folder, wherever it is now, as remove_file.
  const auto folder = folder_of(handle);
  const std::string path = folder.value_or("?/") + name;
  record("trash " + path);
  if (no_trash) return failure{failure_kind::unsupported, ""};
  const node* own = folder ? find(path) : nullptr;
  if (untrashable.contains(path) || own == nullptr || own->type == node_type::folder || !erase(path)) {
    return failure{};
  }
  trashed.push_back(path);
  if (holding_ && ++removals_ >= interrupt_after_removals) interrupted_ = true;
  return {};
}

// An unreadable name is denied even when absent, an absent one is missing, and a value longer than
// at_most fails as other.
result<std::string> fake_platform::read_setting(const std::string& name, std::size_t at_most) {
  record("read setting " + name);
  if (unreadable_settings.contains(name)) return failure{failure_kind::denied, ""};
  const auto found = settings.find(name);
  if (found == settings.end()) return failure{failure_kind::missing, ""};
  if (found->second.size() > at_most) return failure{failure_kind::other, ""};
  return found->second;
}

result<void> fake_platform::write_setting(const std::string& name, const std::string& contents) {
  record("write setting " + name);
  if (settings_unwritable) return failure{};
  settings[name] = contents;
  return {};
}

// Each question is kept even without a terminal. The third question gets replies[2]; without a
// terminal or past the end of replies the answer is nothing.
std::optional<std::string> fake_platform::ask(const std::string& question) {
  record("ask " + question);
  questions.push_back(question);
  if (!terminal || questions.size() > replies.size()) return std::nullopt;
  return replies[questions.size() - 1];
}

}  // namespace bookcull
