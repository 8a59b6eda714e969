// What the parts of the Windows platform share: names converted at the
// boundary, the standard handles, handles that close themselves, and the
// calls that open entries through their folders and tell why they failed.
// Only for the Windows platform's own sources.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace bookcull {

std::wstring wide(std::string_view text);

std::string narrow(std::wstring_view text);

bool is_console(HANDLE handle, DWORD& mode);

// Writes `text` to a standard handle: as characters to a console, whatever
// its code page, and as the UTF-8 bytes unchanged to a file or a pipe, in
// one call unless it is very long. False when it could not all be written
// (a closed pipe, a full disk, no such handle).
bool write_text(DWORD which, const std::string& text);

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

inline HANDLE as_handle(folder_handle folder) { return reinterpret_cast<HANDLE>(folder.value); }

// Why a call failed: a Win32 error code or an HRESULT, an NTSTATUS, or
// words of the program's own.
failure failure_of_error(DWORD error);

failure failure_of_status(NTSTATUS status);

failure failure_in_words(std::string words);

// Opens the entry `name` of the open folder `folder`, never by a path.
// `options` are NtCreateFile's: FILE_OPEN_REPARSE_POINT for a link itself
// rather than what it leads to, FILE_DIRECTORY_FILE or
// FILE_NON_DIRECTORY_FILE to take only a folder or only a file.
handle_owner open_in(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options,
                     NTSTATUS* result = nullptr);

// What an open file or folder is: the 128-bit file id with the volume's
// serial number or, where the file system has no such ids, the file index.
// A volume gives the one or the other, so ids of one volume compare; any
// other failure leaves the identity untold.
std::optional<file_id> id_of(HANDLE handle);

// The path of an open file as the system resolves it now, in its literal
// "\\?\" form (a name ending in a blank or a dot stays as it is); empty
// when it cannot be told.
std::wstring final_path(HANDLE file);

}  // namespace bookcull
