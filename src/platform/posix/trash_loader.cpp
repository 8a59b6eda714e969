// The trash module (trash_gio.cpp) is opened on the first file to be moved
// to the trash, so that a run without --trash neither loads GIO nor needs it
// installed, and starts as fast as before.
#include <dlfcn.h>

#include "platform/posix/module_path.h"
#include "platform/trash/trash.h"

namespace bookcull {
namespace {

constexpr const char* kModule = "bookcull-trash.so";

using trash_function = int (*)(const char*);

trash_function trash_module() {
  static const trash_function loaded = []() -> trash_function {
    const std::string path = module_path(kModule);
    void* const handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<trash_function>(dlsym(handle, "bookcull_trash_file"));
  }();
  return loaded;
}

}  // namespace

trash_result desktop_trash_file(const std::string& path) {
  const trash_function trash_file = trash_module();
  if (trash_file == nullptr) return trash_result::unavailable;
  // No path holds a NUL byte; cut short there, it would name another file.
  if (path.find('\0') != std::string::npos) return trash_result::failed;
  return trash_file(path.c_str()) != 0 ? trash_result::moved : trash_result::failed;
}

}  // namespace bookcull
