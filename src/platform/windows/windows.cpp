// The platform on Windows as a whole: what it finds out when it is made,
// and the text helpers every part of it uses.
#include "platform/windows/windows_platform.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/portable/windows_paths.h"
#include "platform/system.h"
#include "platform/windows/windows_internal.h"

namespace bookcull {

// Each UTF-16 unit from the portable converter is copied into a wchar_t, which holds one unit on
// Windows because wchar_t is 16 bits wide there.
std::wstring wide(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

// The wide text is read in place as char16_t, which is sound only because wchar_t and char16_t are
// both 16 bits on Windows.
std::string narrow(std::wstring_view text) {
  return utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// GetConsoleMode succeeds only for a console handle, so its result is the test, and `mode` is
// filled only when it succeeds.
bool is_console(HANDLE handle, DWORD& mode) { return GetConsoleMode(handle, &mode) != 0; }

bool write_text(DWORD which, const std::string& text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode;
  if (is_console(handle, mode)) {
    const std::wstring characters = wide(text);
    for (std::size_t done = 0; done < characters.size();) {
      DWORD written = 0;
      // A console is written in chunks of at most 8,192 characters, each resuming after what was
      // written; a call reporting zero written ends the loop with false rather than spinning. For
      // example, 20,000 characters written in full go as 8,192, 8,192 and 3,616.
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(characters.size() - done, 8192));
      if (!WriteConsoleW(handle, characters.data() + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }
  for (std::size_t done = 0; done < text.size();) {
    DWORD written = 0;
    // Files and pipes take the UTF-8 bytes in chunks of up to 1 MiB, and a short write resumes at
    // `done`.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

windows_platform::windows_platform() {
  // Wine's ntdll says who it is; Windows' has no such call.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  under_wine_ = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  // COM is started on the constructing thread, and com_ready_ records whether that succeeded:
  // move_to_trash refuses without it, and the destructor uninitializes only after a successful
  // start.
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_ready_ = SUCCEEDED(started);
  DWORD mode;
  // The progress line exists only when standard error is a console; its writer ignores a failed
  // write, and its clock is GetTickCount64's milliseconds.
  if (is_console(GetStdHandle(STD_ERROR_HANDLE), mode)) {
    progress_.emplace([](std::string_view text) { write_text(STD_ERROR_HANDLE, std::string(text)); },
                      [] { return static_cast<std::uint64_t>(GetTickCount64()); });
  }
}

windows_platform::~windows_platform() {
  if (com_ready_) CoUninitialize();
}

std::unique_ptr<platform> make_system_platform() { return std::make_unique<windows_platform>(); }

}  // namespace bookcull
