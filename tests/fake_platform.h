// An in-memory platform for driving the stages: a folder tree built by the
// test, with failures to order, changes to make while the run goes on, and a
// record of what was removed, printed and opened.
#pragma once

#include <algorithm>
#include <functional>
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
  // A file added with a size only holds that many zero bytes.
  void add_file(const std::string& path, std::uint64_t size = 0);
  void add_file_with(const std::string& path, const std::string& content);
  void add_hard_link(const std::string& path, const std::string& existing);
  void add_link(const std::string& path, const std::string& target);
  void add_other(const std::string& path);  // a device, a pipe, ...
  // A folder that is the top of a file system the system makes up (as
  // /proc is): it and what is added below it later are on a device of their
  // own, and the platform says so of them.
  void add_virtual_file_system(const std::string& path);

  // Changes, as another program would make them while the run goes on.
  // Moves the node at `from` (a whole folder with what is in it) to `to`.
  void move(const std::string& from, const std::string& to);
  // Takes the file or link at `path` away.
  void take_away(const std::string& path);
  // Writes `content` over the file `path` leads to: the same file, with
  // another size and a later modification time.
  void rewrite(const std::string& path, const std::string& content);
  // Only touches it: a later modification time, the same bytes.
  void touch(const std::string& path);

  // Called after each call is recorded in `events`, with that event: a test
  // changes the tree at the moment it chooses.
  std::function<void(const std::string& event)> on_event;

  // Failures to order.
  std::set<std::string> unlistable;                  // listing fails (path without trailing '/')
  std::set<std::string> undeletable;                 // remove_file fails
  std::set<std::string> force_undeletable;           // force_remove fails too
  std::set<std::string> unstatable;                  // status fails
  std::set<std::string> guarded;                     // guarded_folders() gives these folders' ids, and those above them
  std::set<std::string> trash;                       // trash_folders() gives these folders' ids
  std::set<std::string> placeless;                   // folders_above() cannot tell where these folders lie
  std::set<std::string> unopenable;                  // open_file fails
  std::set<std::string> unreadable;                  // read_file fails (path as opened)
  std::set<std::string> offline;                     // listed as data not on this computer; open_file refuses them
  std::size_t lines_that_can_be_written = SIZE_MAX;  // print_line fails after this many
  std::size_t interrupt_after_removals = SIZE_MAX;   // an interrupt is noted after this many

  std::size_t open_at_most = 64;         // folders_open_at_most()
  name_order order = name_order::bytes;  // names_in_order()

  bool exists(const std::string& path) const;

  std::string answer;                // what folder_answer() returns
  bool answer_unusable = false;      // ...as an answer that cannot be made absolute
  std::vector<std::string> printed;  // print_line() in order
  std::vector<std::string> errors;   // print_error() in order
  std::vector<std::string> removed;  // paths removed by remove_file()
  std::vector<std::string> forced;   // paths given to force_remove()
  std::vector<std::string> opened;   // paths given to open_folder_window()
  std::vector<std::string> events;   // every call, "op path", in order, and "finish"
  bool ended_for_interrupt = false;
  std::vector<progress_report> progress;  // show_progress() in order

  // The command-line side: the current folder for tidy_folder(), and the
  // trash.
  std::string current_folder = "/home/me";
  std::set<std::string> untrashable;  // move_to_trash fails (the file stays); where the folder is now
  bool no_trash = false;              // move_to_trash: unavailable, for every file
  std::vector<std::string> trashed;   // paths moved to the trash, where their folders are now

  // The settings folder: its files by name, those that are there but cannot
  // be read, and whether a file can be written there at all.
  std::map<std::string, std::string> settings;
  std::set<std::string> unreadable_settings;
  bool settings_unwritable = false;

  // Names told apart only up to case, as on Windows.
  bool ignore_case = false;
  // The terminal for a question: whether there is one, and what is typed
  // there, one reply per question (nothing: the end of input or Ctrl-C).
  bool terminal = true;
  std::vector<std::optional<std::string>> replies;
  std::vector<std::string> questions;  // what ask() asked

  folder_answer_result folder_answer() override;
  std::vector<file_id> guarded_folders() override;
  result<folder_handle> open_folder(folder_handle parent, const std::string& name, file_id& id) override;
  std::size_t folders_open_at_most() const override { return open_at_most; }
  name_order names_in_order() const override { return order; }
  void close_folder(folder_handle folder) override;
  result<void> list_folder(folder_handle folder, folder_listing& out) override;
  std::optional<entry_status> status(folder_handle folder, const std::string& name) override;
  std::optional<opened_file> open_file(folder_handle folder, const std::string& name, file_reading reading) override;
  std::optional<std::size_t> read_file(file_handle file, std::uint64_t offset, char* buffer, std::size_t size) override;
  void close_file(file_handle file) override;
  result<void> remove_file(folder_handle folder, const std::string& name) override;
  result<void> force_remove(folder_handle folder, const std::string& name) override;
  void open_folder_window(const std::string& path) override;
  bool print_line(const std::string& line) override;
  void print_error(const std::string& line) override;
  void show_progress(const progress_report& report) override { progress.push_back(report); }
  void end_progress() override { record("end progress"); }
  void hold_interrupts() override;
  bool interrupted() override;
  void end_for_interrupt() override;
  void finish() override;
  folder_answer_result tidy_folder(const std::string& given) override;
  result<void> move_to_trash(folder_handle folder, const std::string& name, const std::string& path) override;
  bool names_ignore_case() const override { return ignore_case; }
  result<std::string> read_setting(const std::string& name, std::size_t at_most) override;
  result<void> write_setting(const std::string& name, const std::string& contents) override;
  bool can_ask() override { return terminal; }
  std::optional<std::string> ask(const std::string& question) override;

  // Folders open now, files open now.
  std::size_t open_folders() const { return open_count_; }
  std::size_t open_files() const { return open_files_count_; }
  // Bytes handed out by read_file() so far.
  std::uint64_t bytes_read = 0;
  bool virtual_file_system(folder_handle folder) override;
  bool folders_above(folder_handle folder, std::vector<file_id>& out) override;
  bool links_may_hide() const override { return hide_links; }
  bool hide_links = false;  // links to folders are listed as folders, as Wine lists Unix links
  std::vector<file_id> trash_folders() override;

 private:
  enum class node_type { folder, file, link, other };
  struct node {
    node_type type;
    file_id id;
    std::string target;                  // links
    std::uint64_t size = 0;              // files
    std::optional<std::string> content;  // files: their bytes, when not `size` zeros
    std::int64_t modified = 0;           // files
    std::vector<std::string> children;   // folders: names in listing order
  };

  void record(const std::string& event);
  node& make(const std::string& path, node_type type);
  // The path of the node that `path` names, links in it followed (the last
  // one only when `follow_last`); nothing when there is none.
  std::optional<std::string> real_path(const std::string& path, bool follow_last, int depth = 0) const;
  const node* find(const std::string& path) const;     // the node itself
  const node* resolve(const std::string& path) const;  // links followed
  // Where the open folder is now (it follows moves, as a real handle does),
  // with a '/' at the end; nothing when it is gone.
  std::optional<std::string> folder_of(folder_handle folder) const;
  bool erase(const std::string& path);

  std::map<std::string, node> nodes_;
  std::set<std::string> virtual_roots_;  // tops of made-up file systems
  std::vector<file_id> handles_;         // by handle value; a closed one is {}
  std::vector<std::string> opened_at_;   // by handle value: where it was opened
  std::uint64_t next_inode_ = 1;
  std::size_t removals_ = 0;
  std::size_t open_count_ = 0;
  // Files open for reading, by handle value: what was opened, as it was
  // then (a real open file goes on reading the file it opened), and where.
  struct open_file_record {
    std::string path;
    std::string content;
    bool open = false;
  };
  std::vector<open_file_record> files_;
  std::size_t open_files_count_ = 0;
  std::int64_t clock_ = 1;
  bool holding_ = false;
  bool interrupted_ = false;
};

}  // namespace bookcull
