// The decisions of the Windows platform that need no system call: which
// names may be opened relative to a folder, which reparse points are links,
// which failures mean that the system lacks a call, which console events
// are held. Plain functions of numbers and text, so they build and are
// tested on any system.
#pragma once

#include <cstdint>
#include <string_view>

namespace bookcull {

// Whether `name` may be opened relative to its open folder as the one entry
// it names: not empty, not "." or "..", and holding nothing the system would
// read as a path (a '\' or '/' leads into another folder), a stream (a ':')
// or its end (a NUL). The listing hands out no other names on Windows, but
// Wine shows a Unix name such as "a\x.pdf" as it is, which would name the
// file "x.pdf" in the folder "a".
bool is_plain_name(std::u16string_view name);

// Whether a path in the program's form is anchored: "C:/..." or
// "//server/share...".
bool is_windows_absolute(std::string_view path);

// Whether a reparse point with this tag is a link: a symbolic link or a
// junction. Other reparse points (cloud placeholders, deduplicated files)
// are the files and folders they look like.
bool is_link_reparse_tag(std::uint32_t tag);

// Whether a call failed with `error` (a Win32 error code) because the
// system or the file system does not know that call, information class or
// flag, so that an older way may be tried; any other failure is final.
bool is_unsupported_call(std::uint32_t error);

// What to do with a console control event (CTRL_C_EVENT, ...) once
// interrupts are held.
enum class console_event_action {
  pass_on,        // not ours: the system's default
  note,           // note it; the run stops after the file in hand
  note_and_wait,  // note it and wait a while, since the process ends when the handler returns
};
console_event_action on_console_event(std::uint32_t event);

}  // namespace bookcull
