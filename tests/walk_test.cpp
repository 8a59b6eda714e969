// The scan with a second thread listing ahead and the scan without it find
// the same files, folders and failures, in the same order, on real trees.
#include <sys/stat.h>

#include <random>

#include <gtest/gtest.h>

#include "platform/posix/posix.h"
#include "scan.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

// The real platform, with what it prints kept instead of written.
class recording_platform final : public platform {
 public:
  std::vector<std::string> lines;
  folder_answer_result folder_answer() override { return {}; }
  std::vector<file_id> guarded_folders() override { return {}; }
  bool lists_in_parallel() const override { return real_.lists_in_parallel(); }
  folder_handle open_folder(folder_handle parent, const std::string& name, file_id& id) override {
    return real_.open_folder(parent, name, id);
  }
  void close_folder(folder_handle folder) override { real_.close_folder(folder); }
  bool list_folder(folder_handle folder, std::vector<dir_entry>& out) override {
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
  bool virtual_file_system(folder_handle folder) override { return real_.virtual_file_system(folder); }

 private:
  posix_platform real_;
};

// Everything a scan found, as text.
std::vector<std::string> scan_of(const std::string& root, bool list_ahead) {
  recording_platform os;
  library files;
  scan_state state(os, files);
  state.list_ahead = list_ahead;
  files.root = root + "/";
  std::vector<std::string> found;
  found.push_back(std::to_string(static_cast<int>(scan_tree(state, files.root))));
  for (const file_entry& entry : files.entries) {
    found.push_back("file " + path_of(files, entry) + (entry.link ? " link" : ""));
  }
  for (std::uint32_t i = 0; i < files.folders.size(); ++i) {
    found.push_back("folder " + folder_path(files.folders, i));
  }
  for (const file_link& link : files.other_links) {
    found.push_back("other link " + folder_path(files.folders, link.folder) + std::string(link.name));
  }
  for (const linked_file& linked : files.linked_files) found.push_back("linked " + std::to_string(linked.entry));
  found.insert(found.end(), os.lines.begin(), os.lines.end());
  return found;
}

TEST(Walk, ListingAheadFindsWhatTheWalkAloneFinds) {
  EXPECT_TRUE(posix_platform().lists_in_parallel()) << "the second thread is used on Linux";
  std::mt19937 random(20261216);
  for (int round = 0; round < 60; ++round) {
    temp_dir dir;
    const std::string root = dir / "lib";
    std::vector<std::string> folders = {root};
    make_folder(root);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const int folder_count = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < folder_count; ++i) {
      folders.push_back(pick(folders) + "/d" + std::to_string(i));
      make_folder(folders.back());
    }
    const int file_count = static_cast<int>(random() % 600);
    for (int i = 0; i < file_count; ++i) {
      const std::string folder = pick(folders);
      switch (random() % 12) {
        case 0: make_symlink(pick(folders), folder + "/folder link " + std::to_string(i)); break;
        case 1: make_symlink("nowhere", folder + "/broken " + std::to_string(i) + ".epub"); break;
        case 2: mkfifo((folder + "/pipe " + std::to_string(i)).c_str(), 0600); break;
        case 3:
          make_symlink(folder + "/b" + std::to_string(i / 2) + ".pdf", folder + "/current " + std::to_string(i));
          break;
        default: write_file(folder + "/b" + std::to_string(i % 97) + (i % 3 ? ".epub" : ".txt")); break;
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(scan_of(root, true), scan_of(root, false));
  }
}

}  // namespace
}  // namespace bookcull
