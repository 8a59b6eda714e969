// A helper for the Wine tests, built with the Windows builds: it scans each
// folder it is given through the Windows platform twice, once with a second
// thread listing ahead and once without, and says whether both found the
// same files, folders and failures in the same order. Standard output gets
// "ahead" when the platform lists from a second thread at all, then
// "same" for each folder, or what differed; the status is 1 when anything
// differed.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/portable/windows_paths.h"
#include "platform/windows/windows_platform.h"
#include "recording_platform.h"
#include "scan.h"

namespace bookcull {
namespace {

// Everything a scan of `root` (in the program's form) found, as text.
std::vector<std::string> scan_of(windows_platform& real, const std::string& root, bool list_ahead) {
  recording_console lines;
  library files;
  scan_state state(real, lines, files);
  state.list_ahead = list_ahead;
  files.root = root + "/";
  const scan_result result = scan_tree(state, files.root);
  return found_by_scan(result, files, lines.lines);
}

}  // namespace
}  // namespace bookcull

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // "\n" as it is
  bookcull::windows_platform real;
  if (real.lists_in_parallel()) std::puts("ahead");
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string given = bookcull::utf8_from_utf16(reinterpret_cast<const char16_t*>(argv[i]));
    const std::string root = real.tidy_folder(given).folder;
    const auto ahead = bookcull::scan_of(real, root, true);
    const auto alone = bookcull::scan_of(real, root, false);
    if (ahead == alone) {
      std::printf("same %zu\n", ahead.size());
      continue;
    }
    status = 1;
    std::printf("differs: %s\n", root.c_str());
    for (std::size_t k = 0; k < ahead.size() || k < alone.size(); ++k) {
      const std::string a = k < ahead.size() ? ahead[k] : "(none)", b = k < alone.size() ? alone[k] : "(none)";
      if (a != b) std::printf("  %zu: ahead %s | alone %s\n", k, a.c_str(), b.c_str());
    }
  }
  return status;
}
