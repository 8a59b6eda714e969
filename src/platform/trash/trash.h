// The trash on a Unix-like desktop, loaded on demand.
#pragma once

#include <string>

#include "platform/platform.h"

namespace bookcull {

// Moves the one file at `path` to the desktop's trash, as
// platform::move_to_trash describes. The trash module
// (lib/bookcull/bookcull-trash.so) is loaded on the first call, and only
// then; without it the answer is trash_result::unavailable.
trash_result desktop_trash_file(const std::string& path);

}  // namespace bookcull
