// What tests that compare scans give the scan: a console that keeps what
// would be printed, and, for a test that slows the listings down, the real
// file system with a wait before each open and listing of a folder.
// Header-only, so that the Windows helper of the Wine tests uses it too.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "records.h"
#include "scan.h"

namespace bookcull {

// The scan's lines, kept instead of printed.
class recording_console final : public console {
 public:
  std::vector<std::string> lines;  // "out " or "err " and the line

  bool print_line(const std::string& line) override {
    lines.push_back("out " + line);
    return true;
  }
  void print_error(const std::string& line) override { lines.push_back("err " + line); }
};

// Scans the tree below `root` into `files` through `os`; what the scan said
// is not kept. Whether it walked the whole tree.
inline bool scan_whole(file_system& os, recording_console& said, library& files, const std::string& root) {
  scan_state state(os, said, files);
  files.root = root + "/";
  const bool whole = scan_tree(state, files.root) == scan_result::done;
  said.lines.clear();
  return whole;
}

// A random wait of up to `at_most` (none when it is 0), as on a network
// share that answers some requests sooner than others.
inline void wait_up_to(std::chrono::microseconds at_most) {
  if (at_most.count() == 0) return;
  thread_local std::minstd_rand random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::microseconds(random() % at_most.count()));
}

// The file system `real`, every call handed on to it, with
// `before_each_listing` run before every open and listing of a folder, and
// `before_each_read` before every status(), open and read of a file (a
// test's delays).
class paced_file_system final : public file_system {
 public:
  paced_file_system(
      file_system& real, std::function<void()> before_each_listing, std::function<void()> before_each_read = [] {})
      : real_(real), before_(std::move(before_each_listing)), before_read_(std::move(before_each_read)) {}

  std::vector<file_id> guarded_folders() override { return real_.guarded_folders(); }
  result<folder_handle> open_folder(folder_handle parent, const std::string& name, file_id& id) override {
    before_();
    return real_.open_folder(parent, name, id);
  }
  bool folders_above(folder_handle folder, std::vector<file_id>& out) override {
    return real_.folders_above(folder, out);
  }
  bool links_may_hide() const override { return real_.links_may_hide(); }
  std::vector<file_id> trash_folders() override { return real_.trash_folders(); }
  bool virtual_file_system(folder_handle folder) override { return real_.virtual_file_system(folder); }
  bool lists_in_parallel() const override { return real_.lists_in_parallel(); }
  bool reads_in_parallel() const override { return real_.reads_in_parallel(); }
  std::size_t folders_open_at_most() const override { return real_.folders_open_at_most(); }
  void close_folder(folder_handle folder) override { real_.close_folder(folder); }
  result<void> list_folder(folder_handle folder, folder_listing& out) override {
    before_();
    return real_.list_folder(folder, out);
  }
  name_order names_in_order() const override { return real_.names_in_order(); }
  std::optional<entry_status> status(folder_handle folder, const std::string& name) override {
    before_read_();
    return real_.status(folder, name);
  }
  std::optional<opened_file> open_file(folder_handle folder, const std::string& name, file_reading reading) override {
    before_read_();
    return real_.open_file(folder, name, reading);
  }
  std::optional<std::size_t> read_file(file_handle file, std::uint64_t offset, char* buffer,
                                       std::size_t size) override {
    before_read_();
    return real_.read_file(file, offset, buffer, size);
  }
  void close_file(file_handle file) override { real_.close_file(file); }
  result<void> remove_file(folder_handle folder, const std::string& name) override {
    return real_.remove_file(folder, name);
  }
  result<void> force_remove(folder_handle folder, const std::string& name) override {
    return real_.force_remove(folder, name);
  }
  result<void> move_to_trash(folder_handle folder, const std::string& name, const std::string& path) override {
    return real_.move_to_trash(folder, name, path);
  }
  bool names_ignore_case() const override { return real_.names_ignore_case(); }
  result<std::string> read_setting(const std::string& name, std::size_t at_most) override {
    return real_.read_setting(name, at_most);
  }
  result<void> write_setting(const std::string& name, const std::string& contents) override {
    return real_.write_setting(name, contents);
  }

 private:
  file_system& real_;
  std::function<void()> before_;
  std::function<void()> before_read_;
};

// Everything a scan found, as text: its result, the files, the folders, the
// links, and what it printed.
inline std::vector<std::string> found_by_scan(scan_result result, const library& files,
                                              const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  found.push_back(std::to_string(static_cast<int>(result)));
  for (const file_entry& entry : files.entries) {
    found.push_back("file " + path_of(files, entry) + (entry.link ? " link" : ""));
  }
  for (std::uint32_t i = 0; i < files.folders.size(); ++i) found.push_back("folder " + folder_path(files.folders, i));
  for (const file_link& link : files.other_links) {
    found.push_back("other link " + folder_path(files.folders, link.folder) + std::string(link.name));
  }
  for (const linked_file& linked : files.linked_files) found.push_back("linked " + std::to_string(linked.entry));
  found.insert(found.end(), lines.begin(), lines.end());
  return found;
}

}  // namespace bookcull
