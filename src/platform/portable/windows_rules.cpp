/*
 * Turns the raw numbers Windows reports (reparse tags, file attributes, NTSTATUS and Win32 codes,
 * drive types, console events) into the program's decisions. The values are spelled out below so
 * that no Windows header is needed. Every function is a pure mapping with no shared state, so they
 * may be called in any order. after_forced_delete_failed builds on is_unsupported_call.
 */
#include "platform/portable/windows_rules.h"

namespace bookcull {
namespace {

// The values of the Windows headers, which this file does not include.
constexpr std::uint32_t kTagNameSurrogate = 0x20000000;  // what IsReparseTagNameSurrogate tests
constexpr std::uint32_t kTagAppExecLink = 0x8000001B;    // IO_REPARSE_TAG_APPEXECLINK

constexpr std::uint32_t kAttributeHidden = 0x2;      // FILE_ATTRIBUTE_HIDDEN
constexpr std::uint32_t kAttributeSystem = 0x4;      // FILE_ATTRIBUTE_SYSTEM
constexpr std::uint32_t kAttributeDirectory = 0x10;  // FILE_ATTRIBUTE_DIRECTORY

constexpr std::uint32_t kStatusSharingViolation = 0xC0000043;  // STATUS_SHARING_VIOLATION

constexpr std::uint32_t kErrorAccessDenied = 5;         // ERROR_ACCESS_DENIED
constexpr std::uint32_t kErrorFileNotFound = 2;         // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kErrorPathNotFound = 3;         // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kErrorInvalidDrive = 15;        // ERROR_INVALID_DRIVE
constexpr std::uint32_t kErrorBadNetPath = 53;          // ERROR_BAD_NETPATH
constexpr std::uint32_t kErrorBadNetName = 67;          // ERROR_BAD_NET_NAME
constexpr std::uint32_t kErrorDirectory = 267;          // ERROR_DIRECTORY: the name is no folder's
constexpr std::uint32_t kErrorPrivilegeNotHeld = 1314;  // ERROR_PRIVILEGE_NOT_HELD
constexpr std::uint32_t kDriveFixed = 3;                // DRIVE_FIXED

constexpr std::uint32_t kErrorInvalidFunction = 1;       // ERROR_INVALID_FUNCTION
constexpr std::uint32_t kErrorNotSupported = 50;         // ERROR_NOT_SUPPORTED
constexpr std::uint32_t kErrorInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
constexpr std::uint32_t kErrorCallNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED

constexpr std::uint32_t kCtrlC = 0;      // CTRL_C_EVENT
constexpr std::uint32_t kCtrlBreak = 1;  // CTRL_BREAK_EVENT
constexpr std::uint32_t kCtrlClose = 2;  // CTRL_CLOSE_EVENT

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_plain_name(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The needle is given its length of 4 so that the NUL is searched for too; a literal alone would
  // end the set at that NUL.
  return name.find_first_of(std::u16string_view(u"\\/:\0", 4)) == std::u16string_view::npos;
}

bool is_windows_absolute(std::string_view path) {
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == ':' && path[2] == '/') return true;
  // Three leading slashes ("///x") are no share, so they are not anchored either.
  return path.size() >= 3 && path[0] == '/' && path[1] == '/' && path[2] != '/';
}

// Any tag with the name-surrogate bit set counts as a link, whatever its other bits hold.
bool is_link_reparse_tag(std::uint32_t tag) { return (tag & kTagNameSurrogate) != 0 || tag == kTagAppExecLink; }

bool takes_part(std::uint32_t attributes) {
  // A file is left out for the system bit alone, so a file that is only hidden still takes part.
  if ((attributes & kAttributeDirectory) == 0) return (attributes & kAttributeSystem) == 0;
  // A folder needs both bits to be left out: 0x16 (folder, hidden, system) is skipped, while 0x12
  // (folder, hidden) is walked.
  return (attributes & (kAttributeHidden | kAttributeSystem)) != (kAttributeHidden | kAttributeSystem);
}

bool try_open_again(std::uint32_t status, int failures) {
  // With kBusyTries at 6, failure counts 0 to 5 try again and 6 stops. Any status other than a
  // sharing violation is never tried again.
  return status == kStatusSharingViolation && failures < kBusyTries;
}

forced_delete_step after_forced_delete_failed(std::uint32_t error, bool read_only) {
  // This is checked before the read-only case, so an unknown call on a read-only file takes the
  // older way for the rest of the run.
  if (is_unsupported_call(error)) return forced_delete_step::older_way;
  return error == kErrorAccessDenied && read_only ? forced_delete_step::clear_read_only : forced_delete_step::give_up;
}

bool recycle_bin_usable(std::uint32_t drive_type, std::int32_t query_result) {
  // An HRESULT counts as success when it is not negative, so S_FALSE from the query is accepted as
  // well.
  return drive_type == kDriveFixed && query_result >= 0;
}

bool is_unsupported_call(std::uint32_t error) {
  return error == kErrorInvalidParameter || error == kErrorInvalidFunction || error == kErrorNotSupported ||
         error == kErrorCallNotImplemented;
}

failure_kind failure_kind_of(std::uint32_t error) {
  switch (error) {
    case kErrorFileNotFound:
    case kErrorPathNotFound:
    case kErrorInvalidDrive:
    case kErrorBadNetPath:
    case kErrorBadNetName: return failure_kind::missing;
    case kErrorDirectory: return failure_kind::not_a_folder;
    case kErrorAccessDenied:
    case kErrorPrivilegeNotHeld: return failure_kind::denied;
    default: return failure_kind::other;
  }
}

console_event_action on_console_event(std::uint32_t event) {
  switch (event) {
    case kCtrlC:
    case kCtrlBreak: return console_event_action::note;
    case kCtrlClose: return console_event_action::note_and_wait;
    // Any other event, logoff and shutdown among them, is left to the system.
    default: return console_event_action::pass_on;
  }
}

}  // namespace bookcull
