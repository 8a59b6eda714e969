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

std::pair<std::string, std::string> split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

fake_platform::node& fake_platform::make(const std::string& raw, node_type type) {
  const std::string path = canonical(raw);
  if (path != "/") {
    const auto [parent, name] = split(path);
    if (nodes_.find(parent) == nodes_.end()) add_folder(parent);
    nodes_.at(parent).children.push_back(name);
  }
  node& made = nodes_[path];
  made = node{type, {1, next_inode_++}, {}, {}};
  return made;
}

void fake_platform::add_folder(const std::string& path) { make(path, node_type::folder); }
void fake_platform::add_file(const std::string& path) { make(path, node_type::file); }
void fake_platform::add_other(const std::string& path) { make(path, node_type::other); }

void fake_platform::add_hard_link(const std::string& path, const std::string& existing) {
  const file_id id = nodes_.at(canonical(existing)).id;
  make(path, node_type::file).id = id;
}

void fake_platform::add_link(const std::string& path, const std::string& target) {
  make(path, node_type::link).target = canonical(target);
}

std::optional<std::string> fake_platform::real_path(const std::string& path, bool follow_last, int depth) const {
  if (depth > 40) return std::nullopt;  // a loop of links
  std::string real = "/";
  const std::string wanted = canonical(path);
  std::size_t start = 1;
  while (start <= wanted.size()) {
    std::size_t end = wanted.find('/', start);
    if (end == std::string::npos) end = wanted.size();
    if (end == start) break;
    const std::string next = (real == "/" ? "/" : real + "/") + wanted.substr(start, end - start);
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

bool fake_platform::erase(const std::string& path) {
  const auto real = real_path(path, false);
  if (!real || nodes_.at(*real).type == node_type::folder) return false;
  nodes_.erase(*real);
  const auto [parent, name] = split(*real);
  auto& siblings = nodes_.at(parent).children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), name));
  return true;
}

std::string fake_platform::folder_answer() {
  events.push_back("answer " + answer);
  return answer;
}

bool fake_platform::list_folder(const std::string& path, folder_listing& out) {
  events.push_back("list " + path);
  const node* folder = resolve(path);
  if (folder == nullptr || folder->type != node_type::folder || unlistable.contains(canonical(path))) {
    return false;
  }
  out.id = folder->id;
  out.entries.clear();
  const std::string prefix = canonical(path) == "/" ? "/" : canonical(path) + "/";
  for (const std::string& name : folder->children) {
    const node* child = find(prefix + name);
    entry_kind kind = entry_kind::unknown;
    if (child->type != node_type::link || links_known) {
      const node* target = resolve(prefix + name);
      kind = target == nullptr                    ? entry_kind::other
             : target->type == node_type::file   ? entry_kind::regular
             : target->type == node_type::folder ? entry_kind::folder
                                                 : entry_kind::other;
    }
    out.entries.push_back({name, kind, child->type == node_type::link, inodes_known ? child->id.inode : 0});
  }
  return true;
}

bool fake_platform::is_regular_file(const std::string& path) {
  events.push_back("is_regular " + path);
  const node* target = resolve(path);
  return target != nullptr && target->type == node_type::file;
}

std::optional<file_id> fake_platform::identity(const std::string& path) {
  events.push_back("identity " + path);
  const node* target = resolve(path);
  if (target == nullptr) return std::nullopt;
  return target->id;
}

bool fake_platform::remove_file(const std::string& path) {
  events.push_back("remove " + path);
  if (undeletable.contains(path) || !erase(path)) return false;
  removed.push_back(path);
  return true;
}

void fake_platform::force_remove(const std::string& path) {
  events.push_back("force " + path);
  forced.push_back(path);
  if (!force_undeletable.contains(path)) erase(path);
}

void fake_platform::open_folder(const std::string& path) {
  events.push_back("open " + path);
  opened.push_back(path);
}

void fake_platform::print_line(const std::string& line) {
  events.push_back("print " + line);
  printed.push_back(line);
}

void fake_platform::print_error_line(const std::string& line) {
  events.push_back("error " + line);
  error_lines.push_back(line);
}

std::string fake_platform::tidy_folder(const std::string& given) {
  events.push_back("tidy " + given);
  if (given.empty()) return {};
  return canonical(given.front() == '/' ? given : current_folder + "/" + given);
}

trash_result fake_platform::move_to_trash(const std::string& path) {
  events.push_back("trash " + path);
  if (no_trash) return trash_result::unavailable;
  const node* own = find(path);
  if (untrashable.contains(path) || own == nullptr || own->type == node_type::folder || !erase(path)) {
    return trash_result::failed;
  }
  trashed.push_back(path);
  return trash_result::moved;
}

}  // namespace bookcull
