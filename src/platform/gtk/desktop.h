// The desktop side of Linux: the folder dialog and the file manager. They
// live in a module of their own (desktop_gtk.cpp, linking GTK), which
// desktop_loader.cpp loads only when a display is named.
#pragma once

#include <string>

namespace bookcull {

// Shows a modal folder dialog when a desktop is there to show it. Returns
// false when there is none; otherwise sets `answer` to the chosen folder's
// absolute path, or to empty text when the user cancelled, and returns true.
bool desktop_pick_folder(std::string& answer);

// Opens `path` (an absolute folder path) in the desktop's file manager
// without waiting for its window (at most for the hand-over of the request
// to a file manager started through D-Bus). Does nothing when there is no
// desktop.
void desktop_open_folder(const std::string& path);

}  // namespace bookcull
