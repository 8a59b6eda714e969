// The platform on Linux.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/portable/progress.h"

namespace bookcull {

// A typed or piped folder answer made to look like a dialog's: without a
// trailing CR (a file written on Windows), relative to `cwd` when not
// absolute, without "." components, doubled or trailing '/' (the root stays
// "/"). ".." is kept, since links make it mean what the file system says.
// Empty stays empty.
std::string tidy_answer(std::string_view answer, std::string_view cwd);

// The same for a folder given on the command line, whose trailing CR is
// part of its name.
std::string tidy_argument(std::string_view argument, std::string_view cwd);

// What the system's error number `error` says, as a failure.
failure failure_of(int error);

// Whether a file system of the kind `type` (statfs's f_type) is one the
// system makes up rather than stores (proc, sysfs, devpts, cgroup, ...).
// tmpfs is asked about by its mount, since devtmpfs gives the same kind:
// `mount_type` is the file system's name as the mount table gives it.
bool made_up_file_system(long type, std::string_view mount_type);

// Lists the open folder `fd` into `out`, as platform::list_folder. With
// `trust_types` false the types the listing carries are ignored and every
// entry is looked at on its own, as for a file system that gives none.
result<void> list_open_folder(int fd, folder_listing& out, bool trust_types = true);

// An answer typed at the terminal's prompt, read as a shell would read it as
// one word. When it starts with a quote and, trailing blanks left out, is one
// word of quoted parts ('...', "..." with its backslash escapes, and \'
// between them), it is unwrapped: a folder dragged into a terminal arrives
// as '/home/me/My Books' with a blank after it. Otherwise a leading "~" or
// "~/" stands for `home` (when known). Anything else is taken as it is.
std::string typed_answer(std::string_view typed, std::string_view home);

// Its sources go by role: posix.cpp (what it sets up when it is made),
// files_posix.cpp, trash_posix.cpp (the desktop's trash), console_posix.cpp
// (the terminal and the interrupts) and desktop_posix.cpp, with the helpers
// they share in posix_internal.h.
class posix_platform final : public platform {
 public:
  posix_platform();
  folder_answer_result folder_answer() override;
  std::vector<file_id> guarded_folders() override;
  result<folder_handle> open_folder(folder_handle parent, const std::string& name, file_id& id) override;
  bool lists_in_parallel() const override { return true; }
  // True unless BOOKCULL_READ_ALONE is set, which the bench sets to time
  // the same reads made by one thread.
  bool reads_in_parallel() const override;
  std::size_t folders_open_at_most() const override;
  void close_folder(folder_handle folder) override;
  result<void> list_folder(folder_handle folder, folder_listing& out) override;
  bool virtual_file_system(folder_handle folder) override;
  bool folders_above(folder_handle folder, std::vector<file_id>& out) override;
  std::vector<file_id> trash_folders() override;
  std::optional<entry_status> status(folder_handle folder, const std::string& name) override;
  std::optional<opened_file> open_file(folder_handle folder, const std::string& name, file_reading reading) override;
  std::optional<std::size_t> read_file(file_handle file, std::uint64_t offset, char* buffer, std::size_t size) override;
  void close_file(file_handle file) override;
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
  folder_answer_result tidy_folder(const std::string& given) override;
  result<void> move_to_trash(folder_handle folder, const std::string& name, const std::string& path) override;
  result<std::string> read_setting(const std::string& name, std::size_t at_most) override;
  result<void> write_setting(const std::string& name, const std::string& contents) override;
  bool can_ask() override;
  std::optional<std::string> ask(const std::string& question) override;

 private:
  std::optional<progress_line> progress_;  // when standard error is a terminal
};

}  // namespace bookcull
