// The platform on Windows: wide (UTF-16) system calls only, with names
// converted to and from the program's UTF-8 at this boundary.
//
// A folder handle is a handle of the folder itself, opened for listing
// (FILE_FLAG_BACKUP_SEMANTICS), and every entry below the chosen folder is
// opened relative to its folder's handle (NtCreateFile with a root
// directory), so no path is resolved again once the chosen folder is open.
// Identities are FILE_ID_INFO's 128-bit file id with the volume's serial
// number, or the file index of BY_HANDLE_FILE_INFORMATION where the file
// system has no 128-bit ids.
//
// Its sources go by role: windows.cpp (what it finds out when it is made),
// files_windows.cpp, trash_windows.cpp (the Recycle Bin), console_windows.cpp
// (the console and the interrupts) and desktop_windows.cpp, with the helpers
// they share in windows_internal.h.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/portable/progress.h"

namespace bookcull {

class windows_platform final : public platform {
 public:
  windows_platform();
  ~windows_platform() override;
  windows_platform(const windows_platform&) = delete;
  windows_platform& operator=(const windows_platform&) = delete;

  folder_answer_result folder_answer() override;
  std::vector<file_id> guarded_folders() override;
  result<folder_handle> open_folder(folder_handle parent, const std::string& name, file_id& id) override;
  // Opening, listing and closing folders share nothing between threads.
  bool lists_in_parallel() const override { return true; }
  // Handles are not counted out as descriptors are.
  std::size_t folders_open_at_most() const override { return 1 << 14; }
  // The order NTFS keeps a folder's names in, whatever the volume.
  name_order names_in_order() const override { return name_order::ordinal_ignore_case; }
  void close_folder(folder_handle folder) override;
  // By the folder's final path (links and junctions resolved), each folder
  // above it opened by its path.
  bool folders_above(folder_handle folder, std::vector<file_id>& out) override;
  // Under Wine, which shows a Unix link as what it leads to.
  bool links_may_hide() const override { return under_wine_; }
  result<void> list_folder(folder_handle folder, folder_listing& out) override;
  std::optional<entry_status> status(folder_handle folder, const std::string& name) override;
  // Opened relative to the folder's handle, never recalling a file whose
  // data is elsewhere (FILE_OPEN_NO_RECALL), and refused when its
  // attributes say its data is elsewhere.
  std::optional<opened_file> open_file(folder_handle folder, const std::string& name, file_reading reading) override;
  std::optional<std::size_t> read_file(file_handle file, std::uint64_t offset, char* buffer, std::size_t size) override;
  void close_file(file_handle file) override;
  // Of the calling thread: each thread that lists keeps its own.
  // Both open the file for deletion and delete it through that handle. When
  // status() last looked at this same entry, the file opened must be the one
  // it saw (`own`): one put in its place since is left alone (false).
  result<void> remove_file(folder_handle folder, const std::string& name) override;
  result<void> force_remove(folder_handle folder, const std::string& name) override;
  void open_folder_window(const std::string& path) override;
  bool print_line(const std::string& line) override;
  void print_error(const std::string& line) override;
  void show_progress(const progress_report& report) override;
  void end_progress() override;
  void hold_interrupts() override;
  bool interrupted() override;
  void end_for_interrupt() override;
  void finish() override;
  folder_answer_result tidy_folder(const std::string& given) override;
  // The file is opened through its folder and checked to be the file
  // status() looked at; the shell is handed the path the system gives for
  // that open file. `path` is not used.
  result<void> move_to_trash(folder_handle folder, const std::string& name, const std::string& path) override;
  result<std::string> read_setting(const std::string& name, std::size_t at_most) override;
  result<void> write_setting(const std::string& name, const std::string& contents) override;
  bool names_ignore_case() const override { return true; }
  bool can_ask() override;
  std::optional<std::string> ask(const std::string& question) override;

 private:
  std::optional<progress_line> progress_;  // when standard error is a console
  bool under_wine_ = false;
  // The entry status() last looked at, and what it was.
  struct checked_entry {
    folder_handle folder;
    std::string name;
    file_id own;
  };
  bool is_checked_file(folder_handle folder, const std::string& name, void* file) const;
  // Whether the volume `volume` of the file at `path` has a Recycle Bin the
  // shell can be trusted with; asked once a volume.
  bool has_recycle_bin(const std::wstring& path, std::uint64_t volume);

  bool com_ready_ = false;
  checked_entry checked_;
  // FileDispositionInfoEx, or its flag for read-only files, turned out to be
  // unknown to the system or the file system.
  bool posix_delete_unknown_ = false;
  bool ignore_read_only_unknown_ = false;
  std::unordered_map<std::uint64_t, bool> recycle_bins_;  // by volume serial number
};

}  // namespace bookcull
