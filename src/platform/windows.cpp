#include "windows_platform.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <memory>

#include "system.h"
#include "windows_console.h"
#include "windows_paths.h"

namespace bookcull {
namespace {

constexpr const char* kPrompt = "请输入要整理的书库目录: ";
constexpr const char* kPressEnter = "按回车键关闭窗口";

std::wstring wide(std::string_view text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A program path as the file system takes it, at any length.
std::wstring native(const std::string& path) { return wide(windows_long_path(path)); }

bool is_console(HANDLE handle, DWORD& mode) { return GetConsoleMode(handle, &mode) != 0; }

// Writes `text` to a standard handle: as characters to a console, whatever
// its code page, and as the UTF-8 bytes unchanged to a file or a pipe.
void write_text(DWORD which, const std::string& text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (is_console(handle, mode)) {
    const std::wstring characters = wide(text);
    for (std::size_t done = 0; done < characters.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(characters.size() - done, 8192));
      if (!WriteConsoleW(handle, characters.data() + done, chunk, &written, nullptr) || written == 0) return;
      done += written;
    }
    return;
  }
  for (std::size_t done = 0; done < text.size();) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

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

std::string current_folder() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(size, L'\0');
  size = GetCurrentDirectoryW(size, buffer.data());
  buffer.resize(size);
  return narrow(buffer);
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

// What a path leads to, links and junctions followed.
std::optional<BY_HANDLE_FILE_INFORMATION> followed_info(const std::wstring& native_path) {
  const HANDLE handle = CreateFileW(native_path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0 && GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return info;
}

file_id id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool is_folder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Symbolic links and junctions; other reparse points (cloud placeholders,
// deduplicated files) are the files and folders they look like.
bool is_link(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// The progress sink of one move to the Recycle Bin. The shell offers each
// item to PreDeleteItem with TSF_DELETE_RECYCLE_IF_POSSIBLE only when it will
// recycle it; without that flag (a volume without a Recycle Bin, a network
// share, a file larger than the bin takes) it is about to delete the item
// for good, and FOF_NOCONFIRMATION would answer its own question. The sink
// refuses such an item before anything happens to it. It lives on the
// caller's stack, so counting references frees nothing.
class recycle_only_sink final : public IFileOperationProgressSink {
 public:
  bool recycled = false;  // the item went into the Recycle Bin

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    return (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) != 0 ? S_OK : E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT deleted, IShellItem* in_bin) override {
    recycled = SUCCEEDED(deleted) && in_bin != nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }
};

template <typename Interface>
struct com_releaser {
  void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using com_owner = std::unique_ptr<Interface, com_releaser<Interface>>;

}  // namespace

windows_platform::windows_platform() {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_ready_ = SUCCEEDED(started);
}

windows_platform::~windows_platform() {
  if (com_ready_) CoUninitialize();
}

std::string windows_platform::folder_answer() {
  // Scripts answer through a pipe or a file; people through the dialog, or
  // at the prompt when no dialog can be shown.
  std::string answer;
  code_page_decoder decode;  // for bytes; the console and the dialog give characters
  if (stdin_is_pipe_or_file()) {
    answer = read_line();
    decode = from_piped_code_page;
  } else if (!com_ready_ || !pick_folder(answer)) {
    write_text(STD_ERROR_HANDLE, kPrompt);
    answer = read_line();
  }
  return tidy_windows_answer(answer, current_folder(), drive_folder, decode);
}

bool windows_platform::list_folder(const std::string& path, folder_listing& out) {
  // A typed answer may hold a NUL; no path can, and the system would read
  // the path only up to it, which names some other folder.
  if (path.find('\0') != std::string::npos) return false;
  std::wstring folder = native(path);
  const auto info = followed_info(folder);
  if (!info || !is_folder(info->dwFileAttributes)) return false;
  if (!folder.ends_with(L'\\')) folder += L'\\';

  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
  const DWORD first_error = find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  out.id = id_of(*info);
  out.entries.clear();
  if (find == INVALID_HANDLE_VALUE) return first_error == ERROR_FILE_NOT_FOUND;  // nothing in it
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // The system's own files (desktop.ini, Thumbs.db) belong to its view of
    // the folder, not to the library: they take no part.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0 && !is_folder(data.dwFileAttributes)) continue;
    dir_entry& listed = out.entries.emplace_back(dir_entry{narrow(name), entry_kind::other, false});
    if (is_link(data)) {
      listed.link = true;
      const auto target = followed_info(folder + std::wstring(name));
      if (target) listed.kind = is_folder(target->dwFileAttributes) ? entry_kind::folder : entry_kind::regular;
    } else {
      listed.kind = is_folder(data.dwFileAttributes) ? entry_kind::folder : entry_kind::regular;
    }
  } while (FindNextFileW(find, &data));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return complete;
}

bool windows_platform::is_regular_file(const std::string& path) {
  const auto info = followed_info(native(path));
  return info && !is_folder(info->dwFileAttributes);
}

std::optional<file_id> windows_platform::identity(const std::string& path) {
  const auto info = followed_info(native(path));
  if (!info) return std::nullopt;
  return id_of(*info);
}

bool windows_platform::remove_file(const std::string& path) { return DeleteFileW(native(path).c_str()) != 0; }

void windows_platform::force_remove(const std::string& path) {
  // What the shell's forced delete does, without a shell to read the name:
  // clear the read-only attribute of that one file and delete it. Both go
  // through one handle, so they act on the same file (a link itself, never
  // its target), and a folder is left alone.
  const HANDLE handle = CreateFileW(native(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
      !is_folder(basic.FileAttributes)) {
    const DWORD attributes = basic.FileAttributes;
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
      FILE_BASIC_INFO writable{};  // zero times: left as they are
      writable.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                                                                        : FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(handle, FileBasicInfo, &writable, sizeof writable);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) && read_only) {
      // Not deleted after all: leave it as it was found.
      FILE_BASIC_INFO restored{};
      restored.FileAttributes = attributes;
      SetFileInformationByHandle(handle, FileBasicInfo, &restored, sizeof restored);
    }
  }
  CloseHandle(handle);
}

void windows_platform::open_folder(const std::string& path) {
  const std::wstring folder = wide(windows_shell_path(path));
  ShellExecuteW(nullptr, nullptr, folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void windows_platform::print_line(const std::string& line) { write_text(STD_OUTPUT_HANDLE, line + "\r\n"); }

void windows_platform::finish() {
  // Double-clicked, the console window is the program's own and closes with
  // it: keep the lines on the screen until they have been read.
  DWORD processes[2];
  const DWORD attached = GetConsoleProcessList(processes, 2);
  DWORD mode;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!wait_for_enter_at_end(attached, is_console(input, mode), is_console(GetStdHandle(STD_OUTPUT_HANDLE), mode))) {
    return;
  }
  write_text(STD_ERROR_HANDLE, std::string(kPressEnter) + "\r\n");
  wchar_t c;
  DWORD got = 0;
  while (ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1 && c != L'\n') {
  }
}

folder_answer_result windows_platform::tidy_folder(const std::string& given) {
  return {tidy_windows_answer(given, current_folder(), drive_folder), false};
}

trash_result windows_platform::move_to_trash(const std::string& path) {
  if (!com_ready_) return trash_result::unavailable;
  if (path.find('\0') != std::string::npos) return trash_result::failed;
  // The entry itself, a link's own attributes: never a folder.
  const DWORD attributes = GetFileAttributesW(native(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || is_folder(attributes)) return trash_result::failed;

  IFileOperation* operation = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                              reinterpret_cast<void**>(&operation)))) {
    return trash_result::unavailable;
  }
  const com_owner<IFileOperation> operation_owner(operation);
  // No window, no question, no error box; read-only files go too.
  if (FAILED(operation->SetOperationFlags(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION | FOF_SILENT |
                                          FOF_NOERRORUI | FOFX_EARLYFAILURE))) {
    return trash_result::unavailable;
  }
  IShellItem* item = nullptr;
  const std::wstring shell_path = wide(windows_shell_path(path));
  if (FAILED(SHCreateItemFromParsingName(shell_path.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(&item)))) {
    return trash_result::failed;
  }
  const com_owner<IShellItem> item_owner(item);
  recycle_only_sink sink;
  DWORD cookie = 0;
  if (FAILED(operation->Advise(&sink, &cookie))) return trash_result::unavailable;
  const bool queued = SUCCEEDED(operation->DeleteItem(item, nullptr));
  const bool performed = queued && SUCCEEDED(operation->PerformOperations());
  BOOL aborted = FALSE;
  if (performed) operation->GetAnyOperationsAborted(&aborted);
  operation->Unadvise(cookie);
  return performed && !aborted && sink.recycled ? trash_result::moved : trash_result::failed;
}

std::unique_ptr<platform> make_system_platform() { return std::make_unique<windows_platform>(); }

}  // namespace bookcull
