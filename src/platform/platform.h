// Everything bookcull asks of the operating system. The stages only ever go
// through this interface, so tests can drive them with an in-memory fake.
//
// Paths and names are UTF-8 in std::string with '/' as the separator. Where
// the file system hands out bytes that are not valid UTF-8 they are passed
// through untouched, so every path that was listed can be used again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bookcull {

// What a file is, as far as its identity goes: two paths name the same file
// (or folder) when their ids are equal.
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const file_id&, const file_id&) = default;
};

struct file_id_hash {
  std::size_t operator()(const file_id& id) const noexcept {
    return static_cast<std::size_t>(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

// The kind of one folder entry, links followed.
enum class entry_kind : unsigned char {
  regular,  // a regular file
  folder,   // a folder
  other,    // neither (a device, a pipe, a socket, a broken link, ...)
  unknown,  // the listing could not tell cheaply; ask is_regular_file()
};

struct dir_entry {
  std::string name;
  entry_kind kind = entry_kind::unknown;
  bool link = false;  // the entry itself is a link; `kind` is its target's
  // The entry's own serial number on the listed folder's device, as the
  // listing gives it (a link's own, not its target's); 0 when it does not.
  std::uint64_t inode = 0;
};

struct folder_listing {
  file_id id;                     // identity of the listed folder itself
  std::vector<dir_entry> entries;
};

// What became of a file handed to the trash.
enum class trash_result {
  moved,        // it is in the trash, from where it can be put back
  failed,       // it could not be moved (no trash on its volume, no permission, gone); it is where it was
  unavailable,  // this system offers no trash to the program (its trash support could not be loaded)
};

class platform {
 public:
  virtual ~platform() = default;

  // Asks which folder to tidy. Returns its absolute path with '/' separators
  // and no trailing separator (the root of a file system keeps its own), or
  // empty text when the user cancelled.
  virtual std::string folder_answer() = 0;

  // Lists the folder at `path` (which ends in '/'): every entry, hidden ones
  // included, without "." and "..", in the order the system delivers them.
  // Fills `out` and returns true, or returns false when `path` is not a
  // folder that can be listed.
  virtual bool list_folder(const std::string& path, folder_listing& out) = 0;

  // True when `path` names a regular file, links followed. False for
  // folders, broken links, devices and paths that do not exist.
  virtual bool is_regular_file(const std::string& path) = 0;

  // Identity of the file at `path`, links followed; nothing when it cannot
  // be reached.
  virtual std::optional<file_id> identity(const std::string& path) = 0;

  // Removes the one file at `path` (a link itself, not its target). Never
  // removes a folder. Returns false on any failure.
  virtual bool remove_file(const std::string& path) = 0;

  // Removes the one file at `path` harder than remove_file does (read-only
  // files included), without prompting, touching nothing else. The outcome
  // is not reported.
  virtual void force_remove(const std::string& path) = 0;

  // Shows the folder at `path` in the desktop's file manager, without
  // waiting. Failures are ignored.
  virtual void open_folder(const std::string& path) = 0;

  // Writes one line of text to standard output.
  virtual void print_line(const std::string& line) = 0;

  // Writes one line of text to standard error (the same way: characters on
  // a console, UTF-8 bytes to a file or a pipe).
  virtual void print_error_line(const std::string& line) = 0;

  // A folder given on the command line, tidied as folder_answer() tidies a
  // typed answer: made absolute against the current folder, '/' separators,
  // no trailing separator (the root of a file system keeps its own). Reads
  // nothing and asks nothing. Empty stays empty.
  virtual std::string tidy_folder(const std::string& given) = 0;

  // Moves the one file at `path` (a link itself, not its target) to the
  // desktop's trash (on Windows the Recycle Bin), without any prompt or
  // window, read-only files included, so that the user can restore it to
  // where it was. Never moves a folder. When the file cannot go to a trash
  // it is left exactly where it is: never deleted by other means. Loads
  // what it needs on the first call, so that a run that never calls it
  // pays nothing for it.
  virtual trash_result move_to_trash(const std::string& path) = 0;
};

}  // namespace bookcull
