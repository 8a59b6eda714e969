// The platform on Linux and other POSIX systems.
#pragma once

#include <string>
#include <string_view>

#include "platform.h"

namespace bookcull {

// A typed or piped folder answer made to look like a dialog's: relative to
// `cwd` when not absolute, without "." components, doubled or trailing '/'
// (the root stays "/"). ".." is kept, since links make it mean what the file
// system says. Empty stays empty.
std::string tidy_answer(std::string_view answer, std::string_view cwd);

class posix_platform final : public platform {
 public:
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
};

}  // namespace bookcull
