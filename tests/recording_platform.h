// A platform for tests that compare scans: the walk's calls go to a real
// platform, what would be printed is kept, and nothing is ever removed.
// Header-only, so that the Windows helper of the Wine tests uses it too.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "records.h"
#include "scan.h"

namespace bookcull {

template <class Real>
class recording_platform final : public platform {
 public:
  // `before_each_listing`, when given, runs before every open and listing
  // of a folder (a test's delay).
  explicit recording_platform(Real& real, std::function<void()> before_each_listing = {})
      : real_(real), before_(std::move(before_each_listing)) {}
  std::vector<std::string> lines;  // "out " or "err " and the line

  folder_answer_result folder_answer() override { return {}; }
  std::vector<file_id> guarded_folders() override { return {}; }
  bool lists_in_parallel() const override { return real_.lists_in_parallel(); }
  folder_handle open_folder(folder_handle parent, const std::string& name, file_id& id) override {
    if (before_) before_();
    return real_.open_folder(parent, name, id);
  }
  void close_folder(folder_handle folder) override { real_.close_folder(folder); }
  bool list_folder(folder_handle folder, std::vector<dir_entry>& out) override {
    if (before_) before_();
    return real_.list_folder(folder, out);
  }
  std::optional<entry_status> status(folder_handle folder, const std::string& name) override {
    return real_.status(folder, name);
  }
  bool remove_file(folder_handle, const std::string&) override { return false; }
  bool force_remove(folder_handle, const std::string&) override { return false; }
  void open_folder_window(const std::string&) override {}
  bool print_line(const std::string& line) override {
    lines.push_back("out " + line);
    return true;
  }
  void print_error(const std::string& line) override { lines.push_back("err " + line); }
  void hold_interrupts() override {}
  bool interrupted() override { return false; }
  void end_for_interrupt() override {}
  folder_answer_result tidy_folder(const std::string&) override { return {}; }
  trash_result move_to_trash(folder_handle, const std::string&, const std::string&) override {
    return trash_result::unavailable;
  }
  name_order names_in_order() const override { return real_.names_in_order(); }
  bool virtual_file_system(folder_handle folder) override { return real_.virtual_file_system(folder); }
  bool folders_above(folder_handle folder, std::vector<file_id>& out) override {
    return real_.folders_above(folder, out);
  }
  failure last_failure() const override { return real_.last_failure(); }

 private:
  Real& real_;
  std::function<void()> before_;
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
