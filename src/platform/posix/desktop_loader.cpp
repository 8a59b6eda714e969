// The desktop side, loaded on demand: the GTK module (desktop_gtk.cpp) is
// opened only when the environment names a display, so that a run answered
// through a pipe or on a terminal starts as fast as a plain console program
// and does not need the toolkit's libraries at all. The module lies beside
// the programs: lib/bookcull/ next to the folder of the executable, in the
// build tree as where it is installed.
#include <dlfcn.h>

#include <cstdlib>

#include "platform/gtk/desktop.h"
#include "platform/posix/module_path.h"

namespace bookcull {
namespace {

constexpr const char* kModule = "bookcull-gtk.so";

struct gtk_module {
  bool (*pick_folder)(std::string*) = nullptr;
  void (*open_folder)(const std::string*) = nullptr;
};

// Without a display named, GTK is not even loaded: it would try the default
// Wayland socket, which in an SSH session can be the machine's own screen.
bool names_a_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

const gtk_module& desktop() {
  static const gtk_module loaded = [] {
    gtk_module module;
    if (!names_a_display()) return module;
    const std::string path = module_path(kModule);
    void* const handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Without the module (or the toolkit it needs) there is no dialog: the
    // folder is asked for on the terminal.
    if (handle == nullptr) return module;
    module.pick_folder = reinterpret_cast<bool (*)(std::string*)>(dlsym(handle, "bookcull_gtk_pick_folder"));
    module.open_folder = reinterpret_cast<void (*)(const std::string*)>(dlsym(handle, "bookcull_gtk_open_folder"));
    if (module.pick_folder == nullptr || module.open_folder == nullptr) return gtk_module{};
    return module;
  }();
  return loaded;
}

}  // namespace

bool desktop_pick_folder(std::string& answer) {
  return desktop().pick_folder != nullptr && desktop().pick_folder(&answer);
}

void desktop_open_folder(const std::string& path) {
  if (desktop().open_folder != nullptr) desktop().open_folder(&path);
}

}  // namespace bookcull
