// Reading a freedesktop.org trash folder, as a file manager does to show and
// restore what is in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bookcull {

struct trashed_file {
  std::string path_line;  // the info file's Path= value, as written
  std::string original;   // that value unescaped: where the file was
  std::string stored;     // where it is now: <trash>/files/<name>
  std::string info;       // its info file: <trash>/info/<name>.trashinfo
};

// What a file manager's restore does: `item` back where it was, its info
// file gone. Fails the test when it cannot be done.
void restore(const trashed_file& item);

// Every item of the trash folder `trash` (e.g. $XDG_DATA_HOME/Trash), by its
// info file; an info file without its item, or the reverse, fails the test.
// A relative Path= (a volume's own trash) is taken from `top`, the top of
// that volume.
std::vector<trashed_file> trash_contents(const std::string& trash, const std::string& top = "");

// `text` with every "%XX" turned back into its byte.
std::string url_unescaped(std::string_view text);

// Whether `path_line` is escaped as the trash wants it: nothing but
// unreserved characters, '/' and "%XX" escapes.
bool escaped_for_the_trash(std::string_view path_line);

}  // namespace bookcull
