// The platform on Windows: wide (UTF-16) system calls only, with names
// converted to and from the program's UTF-8 at this boundary.
#pragma once

#include <string>

#include "platform.h"

namespace bookcull {

class windows_platform final : public platform {
 public:
  windows_platform();
  ~windows_platform() override;
  windows_platform(const windows_platform&) = delete;
  windows_platform& operator=(const windows_platform&) = delete;

  std::string folder_answer() override;
  bool list_folder(const std::string& path, folder_listing& out) override;
  bool is_regular_file(const std::string& path) override;
  std::optional<file_id> identity(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  void force_remove(const std::string& path) override;
  void open_folder(const std::string& path) override;
  void print_line(const std::string& line) override;
  void finish() override;
  folder_answer_result tidy_folder(const std::string& given) override;
  trash_result move_to_trash(const std::string& path) override;

 private:
  bool com_ready_ = false;
};

}  // namespace bookcull
