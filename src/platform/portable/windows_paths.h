// The text side of the Windows platform: names between UTF-16 and UTF-8,
// and paths between the program's '/' form and the forms Windows takes.
// Plain string work with no system calls, so it builds and is tested on any
// system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace bookcull {

// UTF-16 as Windows hands it out, including unpaired surrogates, to UTF-8.
// An unpaired surrogate becomes the three-byte form of its own value, so
// every name converts back to exactly the units it came from.
std::string utf8_from_utf16(std::u16string_view text);

// The reverse of utf8_from_utf16. A byte that starts no well-formed sequence
// (text typed or piped in, not a name) becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// The folder that relative answers on drive `drive` (a letter) start from,
// in the program's form ("D:/work"), or empty text when there is none.
using drive_folder_lookup = std::function<std::string(char drive)>;

// The text of bytes written in the code page of the program that sent them
// (a console's, GBK say), as UTF-8.
using code_page_decoder = std::function<std::string(std::string_view bytes)>;

// A typed or piped folder answer made to look like the dialog's. When
// `decode` is given (bytes from a pipe or a file) and the answer is no
// UTF-8, it is decoded first. Then a trailing CR is dropped, and the rest
// is tidied as tidy_windows_argument() tidies a folder on the command line.
std::string tidy_windows_answer(std::string_view answer, std::string_view cwd, const drive_folder_lookup& drive_folder,
                                const code_page_decoder& decode = {});

// A folder given on the command line, or the text of an answer: trailing
// blanks are dropped (no name that Explorer makes ends in a blank, and
// Windows drops them too), except from a "\\?\" path, which is taken as
// written, and one pair of double quotes around the whole (or a lone
// closing one, which is what the C runtime leaves of the argument
// "D:\My Books\"); '\' turned into '/'; made absolute against `cwd` (a path in the program's form) or, for "D:name",
// against that drive's own folder, without ".", "..", doubled or trailing separators. A drive root keeps its separator
// ("C:/"); a share is "//server/share". The
// "\\?\" and "\\?\UNC\" prefixes are taken off a drive or share path; other
// "\\?\" and "\\.\" paths ("\\?\Volume{...}\Books", "\\?\GLOBALROOT\Device\...")
// keep their prefix and are not tidied by the text, as the system takes them
// literally; their volume alone keeps a separator. Empty stays empty. A
// CR stays: no folder on the command line loses a character.
std::string tidy_windows_argument(std::string_view argument, std::string_view cwd,
                                  const drive_folder_lookup& drive_folder);

// A program path ("C:/books/x.epub", "C://x", "//server/share/x") in the
// form that the file system takes at any length: "\\?\C:\books\x.epub",
// "\\?\UNC\server\share\x". Doubled separators are merged, since that form
// takes every character literally; a trailing separator stays. A path in no
// absolute form only gets '\' separators.
std::string windows_long_path(std::string_view path);

// A folder's path in the program's form without its trailing '/', so that
// a file given as the folder opens as that file and is told apart; a drive
// root ("C:/"), a share's root ("//server/share/") and any "//?/" or "//./"
// path keep it.
std::string windows_without_trailing_separator(std::string_view path);

// A volume's root as GetVolumePathNameW gives it for a "\\?\" path, in the
// form the shell's Recycle Bin calls expect: "\\?\C:\" is "C:\",
// "\\?\UNC\server\share\" is "\\server\share\"; a volume path
// ("\\?\Volume{...}\") and any other form stay as they are.
std::string windows_plain_root(std::string_view root);

// A program path in the form the shell and the file manager expect:
// '\' separators, doubled ones merged ("C://" becomes "C:\").
std::string windows_shell_path(std::string_view path);

}  // namespace bookcull
