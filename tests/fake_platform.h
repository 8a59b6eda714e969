// An in-memory platform for driving the stages: a folder tree built by the
// test, with failures to order, and a record of what was removed, printed
// and opened.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bookcull {

class fake_platform final : public platform {
 public:
  // Tree building. Paths are absolute; parents are made as needed. Children
  // are listed in the order they were added.
  void add_folder(const std::string& path);
  void add_file(const std::string& path);
  void add_hard_link(const std::string& path, const std::string& existing);
  void add_link(const std::string& path, const std::string& target);
  void add_other(const std::string& path);  // a device, a pipe, ...

  // Failures to order.
  std::set<std::string> unlistable;         // list_folder fails (path without trailing '/')
  std::set<std::string> undeletable;        // remove_file fails
  std::set<std::string> force_undeletable;  // force_remove fails too
  bool links_known = false;                 // links listed with their kind, not as unknown
  bool inodes_known = false;                // entries listed with their serial numbers

  bool exists(const std::string& path) const;

  std::string answer;                   // what folder_answer() returns
  std::vector<std::string> printed;     // print_line() in order
  std::vector<std::string> removed;     // paths removed by remove_file()
  std::vector<std::string> forced;      // paths given to force_remove()
  std::vector<std::string> opened;      // paths given to open_folder()
  std::vector<std::string> events;      // every call above, "op path", in order

  // The command-line side: standard error, the current folder for
  // tidy_folder(), and the trash.
  std::string current_folder = "/home/me";
  std::set<std::string> untrashable;        // move_to_trash fails (the file stays)
  bool no_trash = false;                    // move_to_trash: unavailable, for every file
  std::vector<std::string> error_lines;     // print_error_line() in order
  std::vector<std::string> trashed;         // paths moved to the trash

  std::string folder_answer() override;
  bool list_folder(const std::string& path, folder_listing& out) override;
  bool is_regular_file(const std::string& path) override;
  std::optional<file_id> identity(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  void force_remove(const std::string& path) override;
  void open_folder(const std::string& path) override;
  void print_line(const std::string& line) override;
  void print_error_line(const std::string& line) override;
  std::string tidy_folder(const std::string& given) override;
  trash_result move_to_trash(const std::string& path) override;

 private:
  enum class node_type { folder, file, link, other };
  struct node {
    node_type type;
    file_id id;
    std::string target;               // links
    std::vector<std::string> children;  // folders: names in listing order
  };

  node& make(const std::string& path, node_type type);
  // The path of the node that `path` names, links in it followed (the last
  // one only when `follow_last`); nothing when there is none.
  std::optional<std::string> real_path(const std::string& path, bool follow_last, int depth = 0) const;
  const node* find(const std::string& path) const;      // the node itself
  const node* resolve(const std::string& path) const;   // links followed
  bool erase(const std::string& path);

  std::map<std::string, node> nodes_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace bookcull
