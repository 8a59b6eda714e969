// The platform tests run without a desktop: no dialog, nothing opened.
#include "platform/gtk/desktop.h"

namespace bookcull {

bool desktop_pick_folder(std::string&) { return false; }

void desktop_open_folder(const std::string&) {}

}  // namespace bookcull
