// What the parts of the Linux platform share. Only for its own sources.
#pragma once

#include <string>
#include <string_view>

namespace bookcull {

// Writes all of `text` to `fd`; false when that fails.
bool write_all(int fd, std::string_view text);

// The home folder: $HOME, or the user's entry where that is not set; empty
// when neither tells.
std::string home_folder();

}  // namespace bookcull
