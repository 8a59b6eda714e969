// The Windows platform's desktop side: the folder question (the folder
// dialog, or a typed or piped answer), folders given on the command line,
// and Explorer.
#include "platform/windows/windows_platform.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <memory>
#include <string>
#include <utility>

#include "messages.h"
#include "platform/portable/windows_paths.h"
#include "platform/portable/windows_rules.h"
#include "platform/windows/windows_internal.h"

namespace bookcull {
namespace {

// The first line of standard input, without its '\n'; empty at end of input.
// Bytes from a pipe or a file come as they are; a console gives characters.
std::string read_line() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return {};
  std::string line;
  DWORD mode;
  if (is_console(input, mode)) {
    std::wstring characters;
    wchar_t c;
    DWORD got = 0;
    while (ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1 && c != L'\n') characters += c;
    line = narrow(characters);
  } else {
    char c;
    DWORD got = 0;
    while (ReadFile(input, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  }
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte order mark some shells send
  return line;
}

// The code page of what another program wrote into our standard input: the
// console's input code page (cmd's "echo" writes in it), or with no console
// the system's OEM one. Not GetOEMCP(): the UTF-8 manifest makes that 65001
// for this process.
UINT piped_code_page() {
  if (const UINT console = GetConsoleCP(); console != 0) return console;
  wchar_t locale[LOCALE_NAME_MAX_LENGTH];
  DWORD code_page = 0;
  if (GetSystemDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) != 0 &&
      GetLocaleInfoEx(locale, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&code_page),
                      sizeof code_page / sizeof(wchar_t)) != 0) {
    return code_page;
  }
  return CP_OEMCP;
}

std::string from_piped_code_page(std::string_view bytes) {
  const UINT code_page = piped_code_page();
  const auto size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::string(bytes);
  std::wstring characters(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, characters.data(), length);
  return narrow(characters);
}

bool stdin_is_pipe_or_file() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(input);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

// The current folder, or empty text when it cannot be told: when the call
// fails, or gives no absolute path (Wine started from a Unix folder that
// is gone says "unix").
std::string current_folder() {
  std::wstring buffer;
  for (DWORD size = MAX_PATH;;) {
    buffer.resize(size);
    const DWORD got = GetCurrentDirectoryW(size, buffer.data());
    if (got == 0) return {};
    if (got < size) {
      buffer.resize(got);
      break;
    }
    size = got;  // too small: `got` counts the terminating NUL too
  }
  std::string folder = narrow(buffer);
  std::string slashed = folder;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return is_windows_absolute(slashed) ? folder : std::string();
}

// The folder that "D:name" is relative to: the drive's own current folder.
std::string drive_folder(char drive) {
  const wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  DWORD size = GetFullPathNameW(relative, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  size = GetFullPathNameW(relative, size, buffer.data(), nullptr);
  buffer.resize(size);
  return narrow(buffer);
}

// Shows the system's folder dialog. False when it cannot be shown at all;
// otherwise `answer` is the chosen folder, or empty after a cancel.
bool pick_folder(std::string& answer) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog)))) {
    return false;
  }
  const std::unique_ptr<IFileOpenDialog, void (*)(IFileOpenDialog*)> dialog_owner(
      dialog, [](IFileOpenDialog* d) { d->Release(); });
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return false;
  }
  const HRESULT shown = dialog->Show(nullptr);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    answer.clear();
    return true;
  }
  if (FAILED(shown)) return false;
  IShellItem* item = nullptr;
  if (FAILED(dialog->GetResult(&item))) return false;
  PWSTR name = nullptr;
  const HRESULT named = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
  item->Release();
  if (FAILED(named)) return false;
  answer = narrow(name);
  CoTaskMemFree(name);
  return true;
}

// An answer, or a folder given on the command line (`typed` false: no
// line end to drop), in the program's form.
folder_answer_result tidied_answer(const std::string& answer, const code_page_decoder& decode, bool typed) {
  const std::string cwd = current_folder();
  std::string folder =
      typed ? tidy_windows_answer(answer, cwd, drive_folder, decode) : tidy_windows_argument(answer, cwd, drive_folder);
  // Relative to a current folder that cannot be told: taking it as relative
  // to anything else would tidy some other folder.
  if (cwd.empty() && !folder.empty() && !is_windows_absolute(folder)) {
    // Shown as given, but for the line end and blanks that no name has.
    std::string shown = answer;
    if (typed && shown.ends_with('\r')) shown.pop_back();
    while (!shown.empty() && shown.back() == ' ' && !shown.starts_with("\\\\?\\")) shown.pop_back();
    return {shown, true};
  }
  return {std::move(folder), false};
}

}  // namespace

folder_answer_result windows_platform::folder_answer() {
  // Scripts answer through a pipe or a file; people through the dialog, or
  // at the prompt when no dialog can be shown.
  std::string answer;
  code_page_decoder decode;  // for bytes; the console and the dialog give characters
  if (stdin_is_pipe_or_file()) {
    answer = read_line();
    decode = from_piped_code_page;
  } else if (!com_ready_ || !pick_folder(answer)) {
    write_text(STD_ERROR_HANDLE, messages::kPrompt);
    answer = read_line();
  }
  return tidied_answer(answer, decode, true);
}

void windows_platform::open_folder_window(const std::string& path) {
  const std::wstring folder = wide(windows_shell_path(path));
  // The program ends right after: the request is handed over before this
  // returns, or the window might never open.
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOASYNC;
  request.lpFile = folder.c_str();
  request.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&request);
}

folder_answer_result windows_platform::tidy_folder(const std::string& given) { return tidied_answer(given, {}, false); }

}  // namespace bookcull
