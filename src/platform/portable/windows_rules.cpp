#include "platform/portable/windows_rules.h"

namespace bookcull {
namespace {

// The values of the Windows headers, which this file does not include.
constexpr std::uint32_t kTagSymlink = 0xA000000C;     // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t kTagMountPoint = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT

constexpr std::uint32_t kErrorInvalidFunction = 1;        // ERROR_INVALID_FUNCTION
constexpr std::uint32_t kErrorNotSupported = 50;          // ERROR_NOT_SUPPORTED
constexpr std::uint32_t kErrorInvalidParameter = 87;      // ERROR_INVALID_PARAMETER
constexpr std::uint32_t kErrorCallNotImplemented = 120;   // ERROR_CALL_NOT_IMPLEMENTED

constexpr std::uint32_t kCtrlC = 0;      // CTRL_C_EVENT
constexpr std::uint32_t kCtrlBreak = 1;  // CTRL_BREAK_EVENT
constexpr std::uint32_t kCtrlClose = 2;  // CTRL_CLOSE_EVENT

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_plain_name(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(std::u16string_view(u"\\/:\0", 4)) == std::u16string_view::npos;
}

bool is_windows_absolute(std::string_view path) {
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == ':' && path[2] == '/') return true;
  return path.size() >= 3 && path[0] == '/' && path[1] == '/' && path[2] != '/';
}

bool is_link_reparse_tag(std::uint32_t tag) { return tag == kTagSymlink || tag == kTagMountPoint; }

bool is_unsupported_call(std::uint32_t error) {
  return error == kErrorInvalidParameter || error == kErrorInvalidFunction || error == kErrorNotSupported ||
         error == kErrorCallNotImplemented;
}

console_event_action on_console_event(std::uint32_t event) {
  switch (event) {
    case kCtrlC:
    case kCtrlBreak: return console_event_action::note;
    case kCtrlClose: return console_event_action::note_and_wait;
    default: return console_event_action::pass_on;
  }
}

}  // namespace bookcull
