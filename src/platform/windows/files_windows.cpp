// The Windows platform's file system: folders opened through their parents
// with NtCreateFile, listings, status, reading files and removing them.
#include "platform/windows/windows_platform.h"

#include <windows.h>
#include <winternl.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/portable/windows_paths.h"
#include "platform/portable/windows_rules.h"
#include "platform/windows/windows_internal.h"

namespace bookcull {
namespace {

// A program path as the file system takes it, at any length.
std::wstring native(const std::string& path) { return wide(windows_long_path(path)); }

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
// folder handle; nothing when it is not a folder, and then `error` (when
// given) says why.
handle_owner open_folder_at(const std::wstring& path, DWORD* error = nullptr) {
  handle_owner folder(
      CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) {
    if (error != nullptr) *error = GetLastError();
    return {};
  }
  if (kind_of(folder.get()) != entry_kind::folder) {
    if (error != nullptr) *error = ERROR_DIRECTORY;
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
handle_owner open_to_delete(HANDLE folder, const std::string& name, ACCESS_MASK access, NTSTATUS& status) {
  for (int failures = 1;; ++failures) {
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

}  // namespace

failure failure_of_error(DWORD error) { return {failure_kind_of(error), system_message(error)}; }

failure failure_of_status(NTSTATUS status) { return failure_of_error(RtlNtStatusToDosError(status)); }

failure failure_in_words(std::string words) { return {failure_kind::other, std::move(words)}; }

handle_owner open_in(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options, NTSTATUS* result) {
  std::u16string units = utf16_from_utf8(name);
  if (!is_plain_name(units) || units.size() > 0x7FFF) {
    if (result != nullptr) *result = kStatusObjectNameInvalid;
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
  if (!NT_SUCCESS(status)) return {};
  return handle_owner(handle);
}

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

result<folder_handle> windows_platform::open_folder(folder_handle parent, const std::string& name, file_id& id) {
  handle_owner folder;
  if (parent) {
    // Junctions and links to folders are followed, as a path would be.
    NTSTATUS status = 0;
    folder = open_in(as_handle(parent), name, kFolderAccess, FILE_DIRECTORY_FILE, &status);
    if (!folder) return failure_of_status(status);
  } else if (name.find('\0') == std::string::npos) {
    // A typed answer may hold a NUL; no path can, and the system would read
    // the path only up to it, which names some other folder.
    DWORD error = 0;
    folder = open_folder_at(native(windows_without_trailing_separator(name)), &error);
    if (!folder) return failure_of_error(error);
  } else {
    return failure_of_error(ERROR_INVALID_NAME);
  }
  const auto folder_id = id_of(folder.get());
  if (!folder_id) return failure_of_error(GetLastError());
  id = *folder_id;
  return folder_handle{reinterpret_cast<std::intptr_t>(folder.release())};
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

result<void> windows_platform::list_folder(folder_handle folder, folder_listing& out) {
  const HANDLE handle = as_handle(folder);
  // One folder is listed to its end before the next. A buffer for each
  // thread that lists.
  alignas(8) thread_local char buffer[1 << 16];
  out.clear();
  FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(handle, request, buffer, sizeof buffer)) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES || (error == ERROR_FILE_NOT_FOUND && request == FileFullDirectoryRestartInfo)) {
        break;
      }
      return failure_of_error(error);
    }
    request = FileFullDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L".." && takes_part(entry->FileAttributes)) {
        dir_entry& listed = out.add(narrow(name));
        // For a reparse point the listing gives its tag in place of the
        // size of extended attributes.
        listed.link = (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_link_reparse_tag(entry->EaSize);
        listed.target = {};
        listed.offline = data_elsewhere(entry->FileAttributes);
        if (listed.link) {
          // A link the system cannot follow (a WSL link, an app-execution
          // alias) is a broken link.
          const handle_owner target =
              open_in(handle, std::string(listed.name), FILE_READ_ATTRIBUTES, FILE_OPEN_NO_RECALL);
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
  return {};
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

std::optional<opened_file> windows_platform::open_file(folder_handle folder, const std::string& name,
                                                       file_reading reading) {
  // Links followed, as the listing follows them.
  const ULONG sequential = reading == file_reading::whole ? FILE_SEQUENTIAL_ONLY : 0;
  handle_owner file = open_in(as_handle(folder), name, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                              FILE_NON_DIRECTORY_FILE | sequential | FILE_OPEN_NO_RECALL);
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

bool windows_platform::is_checked_file(folder_handle folder, const std::string& name, void* file) const {
  if (checked_.folder != folder || checked_.name != name) return true;  // not looked at: nothing to hold it to
  const auto id = id_of(static_cast<HANDLE>(file));
  return id && *id == checked_.own;
}

result<void> windows_platform::remove_file(folder_handle folder, const std::string& name) {
  // Delete access, the entry itself and never a folder: a link goes, not
  // what it leads to.
  NTSTATUS status = 0;
  const handle_owner file = open_to_delete(as_handle(folder), name, DELETE | FILE_READ_ATTRIBUTES, status);
  if (!file) return failure_of_status(status);
  if (!is_checked_file(folder, name, file.get())) {
    return failure{};
  }
  // The name goes when the handle closes, even while others hold the file
  // open. A read-only file is refused here, as by DeleteFile.
  if (!posix_delete_unknown_) {
    if (set_disposition_ex(file.get(), kDispositionDelete | kDispositionPosixSemantics)) return {};
    const DWORD error = GetLastError();
    if (!is_unsupported_call(error)) {
      return failure_of_error(error);
    }
    posix_delete_unknown_ = true;  // not asked again in this run
  }
  if (set_delete_on_close(file.get())) return {};
  return failure_of_error(GetLastError());
}

result<void> windows_platform::force_remove(folder_handle folder, const std::string& name) {
  // What the shell's forced delete does, without a shell to read the name:
  // the one file is deleted whether it is read-only or not, through one
  // handle, so that nothing else is touched.
  const HANDLE in = as_handle(folder);
  NTSTATUS status = 0;
  handle_owner file = open_in(in, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &status);
  if (!file) return failure_of_status(status);
  if (!is_checked_file(folder, name, file.get())) {
    return failure{};
  }
  // The read-only attribute passed over for this deletion only, where the
  // system and the file system know how.
  if (!ignore_read_only_unknown_) {
    DWORD error = 0;
    for (const DWORD flags : {kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly,
                              kDispositionDelete | kDispositionIgnoreReadOnly}) {
      if (set_disposition_ex(file.get(), flags)) return {};
      error = GetLastError();
      if (!is_unsupported_call(error)) break;
    }
    switch (after_forced_delete_failed(error, is_read_only(file.get()))) {
      case forced_delete_step::older_way: ignore_read_only_unknown_ = true; break;  // not asked again in this run
      case forced_delete_step::clear_read_only: break;
      case forced_delete_step::give_up: return failure_of_error(error);
    }
  }
  const auto id = id_of(file.get());
  if (!id || !delete_clearing_read_only(file.get())) {
    return failure_of_error(GetLastError());
  }
  file.close();
  if (is_gone(in, name, *id)) return {};
  return failure{};
}

}  // namespace bookcull

namespace bookcull {
namespace {

// The program's settings folder, %APPDATA%\bookcull (the roaming
// application data); empty when it cannot be told.
std::wstring settings_folder() {
  PWSTR roaming = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming))) {
    folder = std::wstring(roaming) + L"\\bookcull";
  }
  CoTaskMemFree(roaming);
  return folder;
}

}  // namespace

result<std::string> windows_platform::read_setting(const std::string& name, std::size_t at_most) {
  const std::wstring folder = settings_folder();
  if (folder.empty()) return failure{failure_kind::missing, {}};
  // The file itself, never what a link in its place leads to.
  const handle_owner file(CreateFileW((folder + L"\\" + wide(name)).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return failure_of_error(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return failure{failure_kind::other, {}};
  }
  std::string contents;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return failure_of_error(GetLastError());
    if (got == 0) break;
    if (contents.size() + got > at_most) return failure{failure_kind::other, {}};
    contents.append(buffer, got);
  }
  return contents;
}

result<void> windows_platform::write_setting(const std::string& name, const std::string& contents) {
  const std::wstring folder = settings_folder();
  if (folder.empty()) return failure{failure_kind::missing, {}};
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return failure_of_error(GetLastError());
  }
  const std::wstring final_path = folder + L"\\" + wide(name);
  const std::wstring new_path = final_path + L".new-" + std::to_wstring(GetCurrentProcessId());
  {
    const handle_owner file(
        CreateFileW(new_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failure_of_error(GetLastError());
    DWORD written = 0;
    const bool whole = contents.size() <= MAXDWORD &&
                       WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                       written == contents.size() && FlushFileBuffers(file.get());
    if (!whole) {
      const failure why = failure_of_error(GetLastError());
      DeleteFileW(new_path.c_str());
      return why;
    }
  }
  if (!MoveFileExW(new_path.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const failure why = failure_of_error(GetLastError());
    DeleteFileW(new_path.c_str());
    return why;
  }
  return {};
}

}  // namespace bookcull
