// The decisions of the Windows platform that need no system call: which
// names may be opened relative to a folder, which reparse points are links,
// which entries take part, which failures are tried again or another way,
// where the Recycle Bin can be used, which console events are held. Plain
// functions of numbers and text, so they build and are tested on any system.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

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

// Whether a reparse point with this tag is a link: any tag that stands for
// another name (IsReparseTagNameSurrogate: symbolic links, junctions, WSL
// links, ...) and app-execution aliases. Other reparse points (cloud
// placeholders, deduplicated files) are the files and folders they look
// like. A link the system cannot follow is a broken link.
bool is_link_reparse_tag(std::uint32_t tag);

// Whether a listed entry with these attributes (FILE_ATTRIBUTE_*) takes part
// in the run. The system's own files (the system attribute: desktop.ini,
// Thumbs.db) and folders that are both hidden and system (a drive's
// $RECYCLE.BIN, System Volume Information) belong to the system, not to the
// library: they are neither compared nor walked.
bool takes_part(std::uint32_t attributes);

// Whether an open that failed with `status` (an NTSTATUS) after `failures`
// tries should be tried again, kBusyWaitMilliseconds later: a sharing
// violation lasts a moment when a virus scanner, the search indexer or
// Explorer's thumbnails have the file open, so it is tried again a few
// times before the file is given up.
constexpr int kBusyTries = 6;  // the first and five more
constexpr unsigned kBusyWaitMilliseconds = 100;
bool try_open_again(std::uint32_t status, int failures);

// The forced deletion asks the system to pass over the read-only attribute
// (FileDispositionInfoEx); what to do when that failed with `error` (a
// Win32 error code) on a file that is, or is not, read-only.
enum class forced_delete_step {
  older_way,        // the system or file system lacks the call or flag: clear the attribute, for the rest of the run
  clear_read_only,  // refused for this read-only file (some SMB servers take the call but drop the flag): clear it
  give_up,          // any other failure is final
};
forced_delete_step after_forced_delete_failed(std::uint32_t error, bool read_only);

// Whether a file on a volume may be handed to the shell's Recycle Bin:
// GetDriveTypeW said `drive_type` for its volume and SHQueryRecycleBinW
// returned `query_result` (an HRESULT) for it. The shell deletes for good
// where there is no bin (removable drives, network shares, a bin turned off
// or over its quota) and its progress reports cannot be relied on to tell,
// so only a fixed drive whose bin answers is trusted.
bool recycle_bin_usable(std::uint32_t drive_type, std::int32_t query_result);

// Whether a call failed with `error` (a Win32 error code) because the
// system or the file system does not know that call, information class or
// flag, so that an older way may be tried; any other failure is final.
bool is_unsupported_call(std::uint32_t error);

// What kind of failure a Win32 error code is, for the words that say why a
// folder cannot be used: not there (no such file, path, drive or share),
// not a folder, no permission, or another reason the system's message says.
failure_kind failure_kind_of(std::uint32_t error);

// What to do with a console control event (CTRL_C_EVENT, ...) once
// interrupts are held.
enum class console_event_action {
  pass_on,        // not ours: the system's default
  note,           // note it; the run stops after the file in hand
  note_and_wait,  // note it and wait a while, since the process ends when the handler returns
};
console_event_action on_console_event(std::uint32_t event);

}  // namespace bookcull
