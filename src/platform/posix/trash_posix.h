// The freedesktop.org trash (the one file managers and trash-cli show and
// restore from), done by the program itself: the file is moved by its name
// in the open folder that was checked, never by a path looked up again.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace bookcull {

// Moves the file `name` of the open folder `folder_fd` (a link itself,
// never a folder) to the trash of its volume: the home trash
// ($XDG_DATA_HOME/Trash) when it is on the home trash's device, otherwise
// $topdir/.Trash/$uid (when .Trash is a real folder with the sticky bit) or
// $topdir/.Trash-$uid at the top of its file system. The info file is made
// first, then the file is renamed into files/. A file that cannot be moved
// that way stays where it is. `path` is where the scan found the file,
// used only when the folder's own path cannot be told.
result<void> trash_file(int folder_fd, const std::string& name, const std::string& path);

// Where the home trash is: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash;
// empty when neither can be told.
std::string home_trash_path();

// `path` escaped as an info file's Path= wants it: every byte but letters,
// digits, "-._~" and '/' as "%XX".
std::string trash_escaped(std::string_view path);

// The text of an info file for the escaped path `path_line`, deleted at
// `when` (written in local time).
std::string trash_info(std::string_view path_line, std::time_t when);

}  // namespace bookcull
