// Where the program's loadable modules lie: lib/bookcull/ beside the folder
// of the executable, in the build tree as where it is installed
// (bin/bookcull-epub-first and lib/bookcull/bookcull-gtk.so).
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

namespace bookcull {

// "<folder of the executable>/../lib/bookcull/<file>", or empty text when
// the executable's own path cannot be read.
inline std::string module_path(std::string_view file) {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) return {};
  self.resize(static_cast<std::size_t>(length));
  const std::size_t bin = self.rfind('/');
  const std::size_t prefix = bin == std::string::npos || bin == 0 ? std::string::npos : self.rfind('/', bin - 1);
  if (prefix == std::string::npos) return {};
  return self.substr(0, prefix + 1).append("lib/bookcull/").append(file);
}

}  // namespace bookcull
