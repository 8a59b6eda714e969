// A helper for the Wine tests, built with the Windows builds: it scans each
// folder it is given through the Windows platform twice, once with a second
// thread listing ahead and once without, and says whether both found the
// same files, folders and failures in the same order. Standard output gets
// "ahead" when the platform lists from a second thread at all, then
// "same" for each folder, or what differed; the status is 1 when anything
// differed.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/portable/windows_paths.h"
#include "platform/windows/windows_platform.h"
#include "scan.h"

namespace bookcull {
namespace {

// The real platform, with what it prints kept instead of written.
class recording_platform final : public platform {
 public:
  explicit recording_platform(windows_platform& real) : real_(real) {}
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
  name_order names_in_order() const override { return real_.names_in_order(); }
  bool virtual_file_system(folder_handle folder) override { return real_.virtual_file_system(folder); }
  failure last_failure() const override { return real_.last_failure(); }

 private:
  windows_platform& real_;
};

// Everything a scan of `root` (in the program's form) found, as text.
std::vector<std::string> scan_of(windows_platform& real, const std::string& root, bool list_ahead) {
  recording_platform os(real);
  library files;
  scan_state state(os, files);
  state.list_ahead = list_ahead;
  files.root = root + "/";
  std::vector<std::string> found;
  found.push_back(std::to_string(static_cast<int>(scan_tree(state, files.root))));
  for (const file_entry& entry : files.entries) {
    found.push_back("file " + path_of(files, entry) + (entry.link ? " link" : ""));
  }
  for (std::uint32_t i = 0; i < files.folders.size(); ++i) found.push_back("folder " + folder_path(files.folders, i));
  for (const file_link& link : files.other_links) {
    found.push_back("other link " + folder_path(files.folders, link.folder) + std::string(link.name));
  }
  for (const linked_file& linked : files.linked_files) found.push_back("linked " + std::to_string(linked.entry));
  found.insert(found.end(), os.lines.begin(), os.lines.end());
  return found;
}

}  // namespace
}  // namespace bookcull

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // "\n" as it is
  bookcull::windows_platform real;
  if (real.lists_in_parallel()) std::puts("ahead");
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string given = bookcull::utf8_from_utf16(reinterpret_cast<const char16_t*>(argv[i]));
    const std::string root = real.tidy_folder(given).folder;
    const auto ahead = bookcull::scan_of(real, root, true);
    const auto alone = bookcull::scan_of(real, root, false);
    if (ahead == alone) {
      std::printf("same %zu\n", ahead.size());
      continue;
    }
    status = 1;
    std::printf("differs: %s\n", root.c_str());
    for (std::size_t k = 0; k < ahead.size() || k < alone.size(); ++k) {
      const std::string a = k < ahead.size() ? ahead[k] : "(none)", b = k < alone.size() ? alone[k] : "(none)";
      if (a != b) std::printf("  %zu: ahead %s | alone %s\n", k, a.c_str(), b.c_str());
    }
  }
  return status;
}
