#include "platform/windows/windows_platform.h"

#include <windows.h>
#include <winternl.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cstring>
#include <memory>
#include <utility>

#include "messages.h"
#include "platform/portable/windows_console.h"
#include "platform/system.h"
#include "platform/portable/windows_paths.h"
#include "platform/portable/windows_rules.h"

namespace bookcull {
namespace {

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
// its code page, and as the UTF-8 bytes unchanged to a file or a pipe, in
// one call unless it is very long. False when it could not all be written
// (a closed pipe, a full disk, no such handle).
bool write_text(DWORD which, const std::string& text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode;
  if (is_console(handle, mode)) {
    const std::wstring characters = wide(text);
    for (std::size_t done = 0; done < characters.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(characters.size() - done, 8192));
      if (!WriteConsoleW(handle, characters.data() + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }
  for (std::size_t done = 0; done < text.size();) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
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

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value;
  for (DWORD size = MAX_PATH;;) {
    value.resize(size);
    const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
    if (got == 0) return {};
    if (got < size) {
      value.resize(got);
      return value;
    }
    size = got;
  }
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

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a folder handle is opened for: listing it and telling what it is.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// NTSTATUS values of ntstatus.h, which does not go with windows.h.
constexpr NTSTATUS kStatusObjectNameInvalid = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kStatusDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);

// FileDispositionInfoEx (Windows 10 1709) and its flags (the one for
// read-only files since 1809), spelled out: the headers give the class only
// to programs built for that version.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

// Closes a handle when it goes out of scope.
class handle_owner {
 public:
  handle_owner() = default;
  explicit handle_owner(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  handle_owner(handle_owner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  handle_owner& operator=(handle_owner&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~handle_owner() { close(); }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void close() {
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

HANDLE as_handle(folder_handle folder) { return reinterpret_cast<HANDLE>(folder.value); }

// Why the last call of this thread that failed did.
thread_local failure last_failed;

// The system's own words for a Win32 error code or an HRESULT, without the
// line end it comes with; empty when it has none.
std::string system_message(DWORD error) {
  PWSTR text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<PWSTR>(&text), 0, nullptr);
  std::wstring words(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) words.pop_back();
  return narrow(words);
}

// Notes why the call that just failed did: a Win32 error code, an NTSTATUS
// or words of the program's own.
void note_error(DWORD error) { last_failed = {failure_kind_of(error), system_message(error)}; }
void note_status(NTSTATUS status) { note_error(RtlNtStatusToDosError(status)); }
void note_words(std::string words) { last_failed = {failure_kind::other, std::move(words)}; }

// Opens the entry `name` of the open folder `folder`, never by a path.
// `options` are NtCreateFile's: FILE_OPEN_REPARSE_POINT for a link itself
// rather than what it leads to, FILE_DIRECTORY_FILE or
// FILE_NON_DIRECTORY_FILE to take only a folder or only a file.
handle_owner open_in(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options,
                     NTSTATUS* result = nullptr) {
  std::u16string units = utf16_from_utf8(name);
  if (!is_plain_name(units) || units.size() > 0x7FFF) {
    if (result != nullptr) *result = kStatusObjectNameInvalid;
    note_status(kStatusObjectNameInvalid);
    return {};
  }
  UNICODE_STRING text;
  text.Buffer = reinterpret_cast<PWSTR>(units.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(units.size() * sizeof(char16_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, 0, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  if (result != nullptr) *result = status;
  if (!NT_SUCCESS(status)) {
    note_status(status);
    return {};
  }
  return handle_owner(handle);
}

// What an open file or folder is: the 128-bit file id with the volume's
// serial number or, where the file system has no such ids, the file index.
// A volume gives the one or the other, so ids of one volume compare; any
// other failure leaves the identity untold.
std::optional<file_id> id_of(HANDLE handle) {
  FILE_ID_INFO info;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
    static_assert(sizeof info.FileId.Identifier == 16);
    file_id id;
    id.device = info.VolumeSerialNumber;
    std::memcpy(&id.inode, info.FileId.Identifier, 8);
    std::memcpy(&id.inode_high, info.FileId.Identifier + 8, 8);
    return id;
  }
  if (!is_unsupported_call(GetLastError())) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION old;
  if (!GetFileInformationByHandle(handle, &old)) return std::nullopt;
  return file_id{old.dwVolumeSerialNumber, (static_cast<std::uint64_t>(old.nFileIndexHigh) << 32) | old.nFileIndexLow,
                 0};
}

bool is_folder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The attributes of a file whose data is not on this computer: a cloud
// file's placeholder (OneDrive and the like) or offline storage. Reading it
// would fetch it. (Spelled out: not every header names the first two.)
constexpr DWORD kRecallOnDataAccess = 0x00400000;
constexpr DWORD kRecallOnOpen = 0x00040000;
bool data_elsewhere(DWORD attributes) {
  return (attributes & (kRecallOnDataAccess | kRecallOnOpen | FILE_ATTRIBUTE_OFFLINE)) != 0;
}

// The attributes and the size of an open file or folder, in one call.
std::optional<FILE_NETWORK_OPEN_INFORMATION> attributes_and_size(HANDLE handle) {
  FILE_NETWORK_OPEN_INFORMATION info;
  IO_STATUS_BLOCK io{};
  if (!NT_SUCCESS(NtQueryInformationFile(handle, &io, &info, sizeof info, FileNetworkOpenInformation))) {
    return std::nullopt;
  }
  return info;
}

// The size and last write of an open file, in 100-nanosecond steps since
// 1601; false when they cannot be told.
bool size_and_time(HANDLE handle, std::uint64_t& size, std::int64_t& modified, DWORD* attributes = nullptr) {
  const auto info = attributes_and_size(handle);
  if (!info) return false;
  size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
  modified = info->LastWriteTime.QuadPart;
  if (attributes != nullptr) *attributes = info->FileAttributes;
  return true;
}

// What an open handle leads to; `size` gets its bytes.
entry_kind kind_of(HANDLE handle, std::uint64_t* size = nullptr) {
  const auto info = attributes_and_size(handle);
  if (!info) return entry_kind::other;
  if (is_folder(info->FileAttributes)) return entry_kind::folder;
  if (size != nullptr) *size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
  // Wine shows a Unix pipe as a file; only the disk's files are books.
  return GetFileType(handle) == FILE_TYPE_DISK ? entry_kind::regular : entry_kind::other;
}

// The folder at `path` (a path the system takes as it is), opened as a
// folder handle; nothing when it is not a folder.
handle_owner open_folder_at(const std::wstring& path) {
  handle_owner folder(
      CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) {
    note_error(GetLastError());
    return {};
  }
  if (kind_of(folder.get()) != entry_kind::folder) {
    note_error(ERROR_DIRECTORY);
    return {};
  }
  return folder;
}

bool set_attributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool set_disposition_ex(HANDLE file, DWORD flags) {
  return SetFileInformationByHandle(file, kDispositionInfoEx, &flags, sizeof flags) != 0;
}

bool set_delete_on_close(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The forced deletion where the system cannot pass over the read-only
// attribute for one deletion: the attribute is cleared, the file marked for
// deletion and the attribute put back. It belongs to the file, not to this
// one name of it, so another name of a hard-linked file keeps it; the
// deletion was decided when the file was marked.
bool delete_clearing_read_only(HANDLE file) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) || is_folder(basic.FileAttributes)) {
    return false;
  }
  const DWORD attributes = basic.FileAttributes;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (!set_attributes(file, writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL)) return false;
  }
  const bool marked = set_delete_on_close(file);
  if (read_only) set_attributes(file, attributes);
  return marked;
}

// Whether the file `id` no longer has the name `name` in `folder`.
bool is_gone(HANDLE folder, const std::string& name, const file_id& id) {
  NTSTATUS status = 0;
  const handle_owner now = open_in(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT, &status);
  if (!now) return status == kStatusObjectNameNotFound || status == kStatusDeletePending;
  const auto now_id = id_of(now.get());
  return now_id && *now_id != id;
}

// Opens the file `name` of `folder` for deletion: the entry itself (a link,
// not what it leads to), never a folder. Another program that has it open
// without allowing its deletion often does so for a moment only: that is
// waited out a few times before the file is given up.
handle_owner open_to_delete(HANDLE folder, const std::string& name, ACCESS_MASK access) {
  for (int failures = 1;; ++failures) {
    NTSTATUS status = 0;
    handle_owner file = open_in(folder, name, access, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &status);
    if (file || !try_open_again(static_cast<std::uint32_t>(status), failures)) return file;
    Sleep(kBusyWaitMilliseconds);
  }
}

bool is_read_only(HANDLE file) {
  FILE_BASIC_INFO basic;
  return GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
         (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The path of an open file as the system resolves it now, in its literal
// "\\?\" form (a name ending in a blank or a dot stays as it is); empty
// when it cannot be told.
std::wstring final_path(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return wide(windows_long_path(narrow(path)));
    }
    path.resize(size);  // too small: `size` counts the terminating NUL too
  }
}

// Whether the file the shell item names is the file `id`, looked at by its
// literal path, the entry itself.
bool item_is_file(IShellItem* item, const file_id& id) {
  PWSTR name = nullptr;
  if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) return false;
  const std::wstring path = wide(windows_long_path(narrow(name)));
  CoTaskMemFree(name);
  const handle_owner file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  const auto now = id_of(file.get());
  return now && *now == id;
}

std::atomic<bool> noted_interrupt{false};

// How long a closing console waits for the run to finish the file in hand;
// Windows ends the process itself some five seconds after the close.
constexpr DWORD kCloseWaitMilliseconds = 4000;

BOOL WINAPI note_console_event(DWORD event) {
  const console_event_action action = on_console_event(event);
  if (action == console_event_action::pass_on) return FALSE;
  noted_interrupt = true;
  // The process ends when this returns. The run ends it sooner, through
  // end_for_interrupt() or at its end, which ends this wait as well.
  if (action == console_event_action::note_and_wait) Sleep(kCloseWaitMilliseconds);
  return TRUE;
}

// The progress sink of one move to the Recycle Bin. The shell offers each
// item to PreDeleteItem with TSF_DELETE_RECYCLE_IF_POSSIBLE only when it will
// recycle it; without that flag (a volume without a Recycle Bin, a network
// share, a file larger than the bin takes) it is about to delete the item
// for good, and FOF_NOCONFIRMATION would answer its own question. The sink
// refuses such an item before anything happens to it, and one that is no
// longer the file that was checked. It lives on the caller's stack, so
// counting references frees nothing.
class recycle_only_sink final : public IFileOperationProgressSink {
 public:
  explicit recycle_only_sink(const file_id& file) : file_(file) {}
  bool recycled = false;  // the item went into the Recycle Bin
  bool for_good = false;  // refused: the shell was about to delete it for good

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

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem* item) override {
    for_good = (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) == 0;
    return !for_good && item_is_file(item, file_) ? S_OK : E_ABORT;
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

 private:
  file_id file_;
};

template <typename Interface>
struct com_releaser {
  void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using com_owner = std::unique_ptr<Interface, com_releaser<Interface>>;

}  // namespace

windows_platform::windows_platform() {
  // Wine's ntdll says who it is; Windows' has no such call.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  under_wine_ = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_ready_ = SUCCEEDED(started);
  DWORD mode;
  if (is_console(GetStdHandle(STD_ERROR_HANDLE), mode)) {
    progress_.emplace([](std::string_view text) { write_text(STD_ERROR_HANDLE, std::string(text)); },
                      [] { return static_cast<std::uint64_t>(GetTickCount64()); });
  }
}

windows_platform::~windows_platform() {
  if (com_ready_) CoUninitialize();
}

namespace {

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

std::vector<file_id> windows_platform::guarded_folders() {
  std::vector<file_id> guarded;
  const auto guard = [&guarded](const std::wstring& path) {
    if (path.empty()) return;
    const handle_owner folder = open_folder_at(path);
    if (!folder) return;
    if (const auto id = id_of(folder.get())) guarded.push_back(*id);
  };
  std::wstring windows_folder(MAX_PATH, L'\0');
  const UINT size = GetWindowsDirectoryW(windows_folder.data(), MAX_PATH);
  windows_folder.resize(size < MAX_PATH ? size : 0);
  guard(windows_folder);
  // The system drive's root; where it is not named, the Windows folder's.
  std::wstring system_drive = environment_variable(L"SystemDrive");
  if (system_drive.empty() && windows_folder.size() >= 2 && windows_folder[1] == L':') {
    system_drive = windows_folder.substr(0, 2);
  }
  if (!system_drive.empty()) guard(system_drive + L"\\");
  // The profile folder, as the environment names it and as the system does.
  guard(environment_variable(L"USERPROFILE"));
  PWSTR profile = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &profile))) guard(profile);
  CoTaskMemFree(profile);
  return guarded;
}

folder_handle windows_platform::open_folder(folder_handle parent, const std::string& name, file_id& id) {
  handle_owner folder;
  if (parent) {
    // Junctions and links to folders are followed, as a path would be.
    folder = open_in(as_handle(parent), name, kFolderAccess, FILE_DIRECTORY_FILE);
  } else if (name.find('\0') == std::string::npos) {
    // A typed answer may hold a NUL; no path can, and the system would read
    // the path only up to it, which names some other folder.
    folder = open_folder_at(native(windows_without_trailing_separator(name)));
  } else {
    note_error(ERROR_INVALID_NAME);
  }
  if (!folder) return {};
  const auto folder_id = id_of(folder.get());
  if (!folder_id) {
    note_error(GetLastError());
    return {};
  }
  id = *folder_id;
  return {reinterpret_cast<std::intptr_t>(folder.release())};
}

void windows_platform::close_folder(folder_handle folder) {
  if (folder) CloseHandle(as_handle(folder));
}

bool windows_platform::folders_above(folder_handle folder, std::vector<file_id>& out) {
  constexpr std::size_t kLevelsAtMost = 4096;
  std::wstring path = final_path(as_handle(folder));
  // "\\?\C:\a\b": the top is "\\?\C:\"; "\\?\UNC\server\share\a": "...\share\".
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  std::size_t top = 0;
  if (path.starts_with(kUnc)) {
    const std::size_t server = path.find(L'\\', kUnc.size());
    const std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    top = share == std::wstring::npos ? path.size() : share + 1;
  } else if (path.size() >= 7 && path.starts_with(L"\\\\?\\") && path[5] == L':' && path[6] == L'\\') {
    top = 7;
  } else {
    return false;
  }
  while (!path.empty() && path.back() == L'\\' && path.size() > top) path.pop_back();
  for (std::size_t level = 0; path.size() > top && level < kLevelsAtMost; ++level) {
    const std::size_t cut = path.rfind(L'\\');
    path.resize(cut == std::wstring::npos || cut + 1 <= top ? top : cut);
    const handle_owner above = open_folder_at(path);
    const auto id = above ? id_of(above.get()) : std::nullopt;
    if (!id) return false;
    out.push_back(*id);
  }
  return path.size() <= top;
}

bool windows_platform::list_folder(folder_handle folder, std::vector<dir_entry>& out) {
  const HANDLE handle = as_handle(folder);
  // The entries of an earlier listing are written over, so that their names
  // keep their memory. One folder is listed to its end before the next.
  // A buffer for each thread that lists.
  alignas(8) thread_local char buffer[1 << 16];
  std::size_t used = 0;
  FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(handle, request, buffer, sizeof buffer)) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES || (error == ERROR_FILE_NOT_FOUND && request == FileFullDirectoryRestartInfo)) {
        break;
      }
      note_error(error);
      return false;
    }
    request = FileFullDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L".." && takes_part(entry->FileAttributes)) {
        if (used == out.size()) out.emplace_back();
        dir_entry& listed = out[used++];
        listed.name = narrow(name);
        // For a reparse point the listing gives its tag in place of the
        // size of extended attributes.
        listed.link = (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_link_reparse_tag(entry->EaSize);
        listed.target = {};
        listed.offline = data_elsewhere(entry->FileAttributes);
        if (listed.link) {
          // A link the system cannot follow (a WSL link, an app-execution
          // alias) is a broken link.
          const handle_owner target = open_in(handle, listed.name, FILE_READ_ATTRIBUTES, FILE_OPEN_NO_RECALL);
          listed.kind = target ? kind_of(target.get()) : entry_kind::other;
          if (listed.kind == entry_kind::regular) listed.target = id_of(target.get()).value_or(file_id{});
          const auto info = target ? attributes_and_size(target.get()) : std::nullopt;
          listed.offline = info && data_elsewhere(info->FileAttributes);
        } else {
          listed.kind = is_folder(entry->FileAttributes) ? entry_kind::folder : entry_kind::regular;
        }
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  out.resize(used);
  return true;
}

std::optional<entry_status> windows_platform::status(folder_handle folder, const std::string& name) {
  const HANDLE handle = as_handle(folder);
  const handle_owner own = open_in(handle, name, FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT);
  if (!own) return std::nullopt;
  const auto own_id = id_of(own.get());
  const auto info = attributes_and_size(own.get());
  if (!own_id || !info) return std::nullopt;
  entry_status status;
  status.own = *own_id;
  if ((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(own.get(), FileAttributeTagInfo, &tag, sizeof tag)) return std::nullopt;
    status.link = is_link_reparse_tag(tag.ReparseTag);
  }
  if (!status.link) {
    status.target = status.own;
    status.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
    // Wine shows a Unix pipe as a file; only the disk's files are books.
    status.regular = !is_folder(info->FileAttributes) && GetFileType(own.get()) == FILE_TYPE_DISK;
    status.modified = info->LastWriteTime.QuadPart;
  } else if (const handle_owner target = open_in(handle, name, FILE_READ_ATTRIBUTES, 0)) {
    // A link the system cannot follow (a WSL link, an app-execution alias)
    // is a broken link.
    status.target = id_of(target.get());
    status.regular = status.target && kind_of(target.get()) == entry_kind::regular;
    if (status.regular && !size_and_time(target.get(), status.size, status.modified)) return std::nullopt;
  }
  checked_ = {folder, name, status.own};
  return status;
}

std::optional<opened_file> windows_platform::open_file(folder_handle folder, const std::string& name) {
  // Links followed, as the listing follows them.
  handle_owner file = open_in(as_handle(folder), name, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                              FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY | FILE_OPEN_NO_RECALL);
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  opened_file opened;
  DWORD attributes = 0;
  const auto id = id_of(file.get());
  if (!id || !size_and_time(file.get(), opened.size, opened.modified, &attributes) || data_elsewhere(attributes)) {
    return std::nullopt;
  }
  opened.id = *id;
  opened.handle = {reinterpret_cast<std::intptr_t>(file.release())};
  return opened;
}

std::optional<std::size_t> windows_platform::read_file(file_handle file, std::uint64_t offset, char* buffer,
                                                       std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + got);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD read = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1 << 24));
    if (!ReadFile(reinterpret_cast<HANDLE>(file.value), buffer + got, chunk, &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

void windows_platform::close_file(file_handle file) {
  if (file) CloseHandle(reinterpret_cast<HANDLE>(file.value));
}

failure windows_platform::last_failure() const { return last_failed; }

bool windows_platform::is_checked_file(folder_handle folder, const std::string& name, void* file) const {
  if (checked_.folder != folder || checked_.name != name) return true;  // not looked at: nothing to hold it to
  const auto id = id_of(static_cast<HANDLE>(file));
  return id && *id == checked_.own;
}

bool windows_platform::remove_file(folder_handle folder, const std::string& name) {
  // Delete access, the entry itself and never a folder: a link goes, not
  // what it leads to.
  const handle_owner file = open_to_delete(as_handle(folder), name, DELETE | FILE_READ_ATTRIBUTES);
  if (!file) return false;
  if (!is_checked_file(folder, name, file.get())) {
    last_failed = {};
    return false;
  }
  // The name goes when the handle closes, even while others hold the file
  // open. A read-only file is refused here, as by DeleteFile.
  if (!posix_delete_unknown_) {
    if (set_disposition_ex(file.get(), kDispositionDelete | kDispositionPosixSemantics)) return true;
    const DWORD error = GetLastError();
    if (!is_unsupported_call(error)) {
      note_error(error);
      return false;
    }
    posix_delete_unknown_ = true;  // not asked again in this run
  }
  if (set_delete_on_close(file.get())) return true;
  note_error(GetLastError());
  return false;
}

bool windows_platform::force_remove(folder_handle folder, const std::string& name) {
  // What the shell's forced delete does, without a shell to read the name:
  // the one file is deleted whether it is read-only or not, through one
  // handle, so that nothing else is touched.
  const HANDLE in = as_handle(folder);
  handle_owner file = open_in(in, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  if (!file) return false;
  if (!is_checked_file(folder, name, file.get())) {
    last_failed = {};
    return false;
  }
  // The read-only attribute passed over for this deletion only, where the
  // system and the file system know how.
  if (!ignore_read_only_unknown_) {
    DWORD error = 0;
    for (const DWORD flags : {kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly,
                              kDispositionDelete | kDispositionIgnoreReadOnly}) {
      if (set_disposition_ex(file.get(), flags)) return true;
      error = GetLastError();
      if (!is_unsupported_call(error)) break;
    }
    switch (after_forced_delete_failed(error, is_read_only(file.get()))) {
      case forced_delete_step::older_way: ignore_read_only_unknown_ = true; break;  // not asked again in this run
      case forced_delete_step::clear_read_only: break;
      case forced_delete_step::give_up: note_error(error); return false;
    }
  }
  const auto id = id_of(file.get());
  if (!id || !delete_clearing_read_only(file.get())) {
    note_error(GetLastError());
    return false;
  }
  file.close();
  if (is_gone(in, name, *id)) return true;
  last_failed = {};
  return false;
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

bool windows_platform::print_line(const std::string& line) {
  end_progress();
  return write_text(STD_OUTPUT_HANDLE, line + "\r\n");
}

void windows_platform::print_error(const std::string& line) {
  end_progress();
  write_text(STD_ERROR_HANDLE, line + "\r\n");
}

void windows_platform::show_progress(const progress_report& report) {
  if (progress_) progress_->show(report);
}

void windows_platform::end_progress() {
  if (progress_) progress_->clear();
}

void windows_platform::hold_interrupts() { SetConsoleCtrlHandler(note_console_event, TRUE); }

bool windows_platform::interrupted() { return noted_interrupt; }

void windows_platform::end_for_interrupt() {
  // The status a console program ends with on Ctrl-C.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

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
  write_text(STD_ERROR_HANDLE, std::string(messages::kPressEnter) + "\r\n");
  wchar_t c;
  DWORD got = 0;
  while (ReadConsoleW(input, &c, 1, &got, nullptr) && got == 1 && c != L'\n') {
  }
}

folder_answer_result windows_platform::tidy_folder(const std::string& given) { return tidied_answer(given, {}, false); }

bool windows_platform::has_recycle_bin(const std::wstring& path, std::uint64_t volume) {
  if (const auto known = recycle_bins_.find(volume); known != recycle_bins_.end()) return known->second;
  std::wstring root(path.size() + 1, L'\0');
  bool usable = false;
  if (GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    root.resize(std::wcslen(root.c_str()));
    const std::wstring plain = wide(windows_plain_root(narrow(root)));
    SHQUERYRBINFO bin{};
    bin.cbSize = sizeof bin;
    const auto drive_type = static_cast<std::uint32_t>(GetDriveTypeW(plain.c_str()));
    const HRESULT bin_answer = drive_type == DRIVE_FIXED ? SHQueryRecycleBinW(plain.c_str(), &bin) : E_FAIL;
    usable = recycle_bin_usable(drive_type, bin_answer);
  }
  recycle_bins_.emplace(volume, usable);
  return usable;
}

trash_result windows_platform::move_to_trash(folder_handle folder, const std::string& name, const std::string&) {
  // Every failure below says why, as the line of the file that stays does.
  last_failed = {};
  if (!com_ready_) {
    note_words(messages::kNoShellTrash);
    return trash_result::unavailable;
  }
  // The entry itself, a link's own, never a folder; the file looked at.
  const handle_owner file =
      open_in(as_handle(folder), name, FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  if (!file) return trash_result::failed;
  if (!is_checked_file(folder, name, file.get())) {
    note_words(messages::kTrashFileChanged);
    return trash_result::failed;
  }
  const auto id = id_of(file.get());
  // The shell takes a path: the one the system gives for this open file, in
  // its literal form, so that no name is trimmed into another one's.
  const std::wstring path = id ? final_path(file.get()) : std::wstring();
  if (path.empty()) {
    note_error(GetLastError());
    return trash_result::failed;
  }
  // Where the shell would delete for good instead, the file stays.
  if (!has_recycle_bin(path, id->device)) {
    note_words(messages::kNoRecycleBin);
    return trash_result::failed;
  }

  IFileOperation* operation = nullptr;
  if (const HRESULT created = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                               reinterpret_cast<void**>(&operation));
      FAILED(created)) {
    note_error(static_cast<DWORD>(created));
    return trash_result::unavailable;
  }
  const com_owner<IFileOperation> operation_owner(operation);
  // No window, no question, no error box; read-only files go too.
  if (const HRESULT set = operation->SetOperationFlags(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION |
                                                       FOF_SILENT | FOF_NOERRORUI | FOFX_EARLYFAILURE);
      FAILED(set)) {
    note_error(static_cast<DWORD>(set));
    return trash_result::unavailable;
  }
  IShellItem* item = nullptr;
  if (const HRESULT parsed =
          SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item));
      FAILED(parsed)) {
    note_error(static_cast<DWORD>(parsed));
    return trash_result::failed;
  }
  const com_owner<IShellItem> item_owner(item);
  // What the shell made of the path is still the file that was checked;
  // the sink looks once more as the shell is about to move it.
  if (!item_is_file(item, *id)) {
    note_words(messages::kTrashFileChanged);
    return trash_result::failed;
  }
  recycle_only_sink sink(*id);
  DWORD cookie = 0;
  if (const HRESULT advised = operation->Advise(&sink, &cookie); FAILED(advised)) {
    note_error(static_cast<DWORD>(advised));
    return trash_result::unavailable;
  }
  HRESULT done = operation->DeleteItem(item, nullptr);
  if (SUCCEEDED(done)) done = operation->PerformOperations();
  BOOL aborted = FALSE;
  if (SUCCEEDED(done)) operation->GetAnyOperationsAborted(&aborted);
  operation->Unadvise(cookie);
  if (SUCCEEDED(done) && !aborted && sink.recycled) return trash_result::moved;
  if (sink.for_good) {
    note_words(messages::kNoRecycleBin);
  } else if (FAILED(done) && done != HRESULT_FROM_WIN32(ERROR_CANCELLED) && done != E_ABORT) {
    note_error(static_cast<DWORD>(done));
  } else if (aborted || done == E_ABORT || done == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    note_words(messages::kTrashFileChanged);  // the sink found another file at the path
  } else {
    note_words(messages::kTrashNotTaken);
  }
  return trash_result::failed;
}

namespace {

// The console itself, whatever standard input and output are.
handle_owner open_console(const wchar_t* name) {
  return handle_owner(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

}  // namespace

bool windows_platform::can_ask() {
  DWORD mode;
  const handle_owner input = open_console(L"CONIN$");
  return input && is_console(input.get(), mode);
}

std::optional<std::string> windows_platform::ask(const std::string& question) {
  DWORD mode;
  const handle_owner input = open_console(L"CONIN$");
  const handle_owner output = open_console(L"CONOUT$");
  if (!input || !output || !is_console(input.get(), mode)) return std::nullopt;
  end_progress();
  const std::wstring asked = wide(question);
  DWORD written = 0;
  if (!WriteConsoleW(output.get(), asked.data(), static_cast<DWORD>(asked.size()), &written, nullptr)) {
    return std::nullopt;
  }
  // Ctrl-C ends the read, and is noted by the handler of hold_interrupts():
  // it answers the question.
  std::wstring characters;
  wchar_t c;
  DWORD got = 0;
  for (;;) {
    if (!ReadConsoleW(input.get(), &c, 1, &got, nullptr) || got != 1 || noted_interrupt) {
      WriteConsoleW(output.get(), L"\r\n", 2, &written, nullptr);
      return std::nullopt;
    }
    if (c == L'\n') break;
    if (c != L'\r') characters += c;
  }
  return narrow(characters);
}

std::unique_ptr<platform> make_system_platform() { return std::make_unique<windows_platform>(); }

}  // namespace bookcull
