// The platform on Linux and other POSIX systems.
#pragma once

#include <string>
#include <string_view>

#include "platform.h"

namespace bookcull {

// A typed or piped folder answer made to look like a dialog's: without a
// trailing CR (a file written on Windows), relative to `cwd` when not
// absolute, without "." components, doubled or trailing '/' (the root stays
// "/"). ".." is kept, since links make it mean what the file system says.
// Empty stays empty.
std::string tidy_answer(std::string_view answer, std::string_view cwd);

// An answer typed at the terminal's prompt, read as a shell would read it as
// one word. When it starts with a quote and, trailing blanks left out, is one
// word of quoted parts ('...', "..." with its backslash escapes, and \'
// between them), it is unwrapped: a folder dragged into a terminal arrives
// as '/home/me/My Books' with a blank after it. Otherwise a leading "~" or
// "~/" stands for `home` (when known). Anything else is taken as it is.
std::string typed_answer(std::string_view typed, std::string_view home);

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
};

}  // namespace bookcull
