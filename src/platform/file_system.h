// What bookcull asks of the file system: folders, their listings, the
// status of an entry, reading files, removing them and the trash.
//
// Paths and names are UTF-8 in std::string with '/' as the separator. Where
// the file system hands out bytes that are not valid UTF-8 they are passed
// through untouched, so every name that was listed can be used again.
//
// Folders are reached through handles: the scan opens each folder relative
// to its open parent, and the removal opens them again the same way and
// checks that each is still the folder the scan listed, so no full path is
// ever resolved again once the chosen folder has been opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_id.h"
#include "result.h"

namespace bookcull {

// The kind of one folder entry, links followed.
enum class entry_kind : unsigned char {
  regular,  // a regular file
  folder,   // a folder
  other,    // neither (a device, a pipe, a socket, a broken link, ...)
};

struct dir_entry {
  std::string_view name;  // kept by the listing that holds the entry, a '\0' after it
  entry_kind kind = entry_kind::other;
  bool link = false;  // the entry itself is a link; `kind` is its target's
  // Its data is not on this computer (a cloud file's placeholder, offline
  // storage): reading it would fetch it. Only Windows listings say so.
  bool offline = false;
  // For a link to a regular file: that file's identity as the listing found
  // it. Zero where the listing cannot tell; the scan then asks status().
  file_id target;
};

// The entries of one folder and the text of their names, which the entries
// point into: one block of memory for many names rather than an allocation
// each, kept from one listing to the next. Moving a listing keeps its
// entries' names where they are; clear() ends them.
class folder_listing {
 public:
  folder_listing() = default;
  folder_listing(folder_listing&&) noexcept = default;
  folder_listing& operator=(folder_listing&&) noexcept = default;
  folder_listing(const folder_listing&) = delete;
  folder_listing& operator=(const folder_listing&) = delete;

  std::vector<dir_entry> entries;

  // Appends an entry named `name` (copied), the rest as a new entry's.
  dir_entry& add(std::string_view name);
  // Makes room for `count` more entries whose names come to `name_bytes`
  // bytes, so that adding them allocates at most once more for each.
  void make_room(std::size_t count, std::size_t name_bytes);
  // Empties it, keeping its memory for the next listing.
  void clear();
  // The bytes it holds, used or not.
  std::size_t memory() const;

  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  dir_entry& operator[](std::size_t at) { return entries[at]; }
  const dir_entry& operator[](std::size_t at) const { return entries[at]; }
  const dir_entry* data() const { return entries.data(); }
  auto begin() { return entries.begin(); }
  auto end() { return entries.end(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }

 private:
  struct block {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
  };
  std::vector<block> blocks_;
  std::size_t filling_ = 0;     // the block names go into
  std::size_t used_ = 0;        // of it
  std::size_t next_block_ = 0;  // the least size of the next block made
};

// The order in which a platform's folders keep their names, which the scan
// takes every listing in: of two equal names in one run, the one first in
// this order is met first, whatever order the file system hands them out in.
enum class name_order : unsigned char {
  bytes,                // byte order of the UTF-8 names (Linux)
  ordinal_ignore_case,  // as NTFS keeps them: UTF-16 code units, upper-cased (see platform/portable/name_order.h)
};

// An open folder. Valid from the open_folder() that made it until it is
// handed to close_folder().
struct folder_handle {
  std::intptr_t value = -1;
  explicit operator bool() const { return value >= 0; }
  friend bool operator==(const folder_handle&, const folder_handle&) = default;
};

// One entry of an open folder, as it is now.
struct entry_status {
  file_id own;                    // the entry itself (a link's own, not its target's)
  bool link = false;              // the entry is a link
  std::optional<file_id> target;  // what it leads to, links followed; nothing for a broken link
  bool regular = false;           // it leads to a regular file
  std::uint64_t size = 0;         // the bytes of what it leads to
  std::int64_t modified = 0;      // when what it leads to was last written, in the system's own units
};

// A file open for reading. Valid from the open_file() that made it until it
// is handed to close_file().
struct file_handle {
  std::intptr_t value = -1;
  explicit operator bool() const { return value >= 0; }
};

// How an open file will be read: from start to end (the system may read
// ahead), or a few pieces here and there (a book's metadata: nothing read
// ahead beyond what the system does anyway).
enum class file_reading : std::uint8_t { whole, in_places };

// What open_file() opened, told by the open file itself.
struct opened_file {
  file_handle handle;
  file_id id;                 // as entry_status::target
  std::uint64_t size = 0;     // as entry_status::size
  std::int64_t modified = 0;  // as entry_status::modified
};

class file_system {
 public:
  virtual ~file_system() = default;

  // Folders that are never tidied as a whole and never walked into: the file
  // system's root, the user's home folder and, on Windows, the system
  // drive's root, the Windows folder and the profile; and every folder that
  // holds one of them (/home). Those that cannot be looked up are left out.
  virtual std::vector<file_id> guarded_folders() = 0;

  // Opens the folder `name` inside the open folder `parent`, links followed;
  // with no `parent`, `name` is the absolute path of the chosen folder.
  // Sets `id` to the opened folder's identity and returns its handle; when
  // it is not a folder that can be opened (a pipe fails at once, never
  // blocks), returns why instead.
  virtual result<folder_handle> open_folder(folder_handle parent, const std::string& name, file_id& id) = 0;

  // The identities of the folders that really hold the open folder, nearest
  // first, up to the top of the system's tree: each one's parent as the
  // system finds it from the folder itself (its ".."), never by the path it
  // was reached by, so a link or a junction on the way plays no part. Fills
  // `out` and returns true; false when they cannot all be told (the caller
  // then takes the folder as lying outside every folder it knows). At most
  // 4096 levels. Never changes anything. May be called wherever
  // list_folder() may.
  virtual bool folders_above(folder_handle folder, std::vector<file_id>& out) = 0;

  // Whether a link to a folder can look like a plain folder in a listing
  // (Wine shows a Unix link as what it leads to): then the scan places every
  // folder by folders_above(), not only those listed as links.
  virtual bool links_may_hide() const { return false; }

  // The desktop's trash folders that are known by where they are rather
  // than by their names (on Linux the home trash, $XDG_DATA_HOME/Trash), by
  // identity: never walked, never tidied. Those that cannot be looked up
  // are left out. (A volume's own trash is known by its name: see
  // is_trash_folder_name().)
  virtual std::vector<file_id> trash_folders() { return {}; }

  // Whether the open folder lies on a file system that the system makes up
  // rather than stores (proc, sysfs, devtmpfs, devpts, cgroup, debugfs,
  // tracefs, securityfs): it is never tidied and never walked into. Asked
  // of a folder whose device differs from its parent's, and of the chosen
  // one; from the thread that opened it.
  virtual bool virtual_file_system(folder_handle) { return false; }

  // Whether open_folder(), list_folder(), close_folder(), status(),
  // virtual_file_system() and names_in_order() may be called from other
  // threads, several at once (each on folders of its own; a folder opened on
  // one thread may be asked about on another), while the first prints and
  // shows progress.
  virtual bool lists_in_parallel() const { return false; }

  // Whether status(), open_file(), read_file() and close_file() may be
  // called from other threads, several at once, on folders opened on the
  // calling thread and kept open by it until they return (each file open on
  // one thread at a time), while the first opens folders, prints and shows
  // progress. Nothing else is called from those threads.
  virtual bool reads_in_parallel() const { return false; }

  // How many folders may be open at once without running out of handles:
  // the removal keeps that many at most.
  virtual std::size_t folders_open_at_most() const { return 64; }

  // Gives back a handle from open_folder().
  virtual void close_folder(folder_handle folder) = 0;

  // Lists the open folder: every entry, hidden ones included (but Windows
  // leaves out files with the system attribute: desktop.ini, Thumbs.db),
  // without "." and "..", each with its kind, in any order (the scan puts
  // them in names_in_order()). Fills `out`, emptied first (its memory kept), and returns
  // success, or why the listing failed part-way.
  virtual result<void> list_folder(folder_handle folder, folder_listing& out) = 0;

  // The order this system's folders keep names in.
  virtual name_order names_in_order() const { return name_order::bytes; }

  // The entry `name` of the open folder as it is now; nothing when it is
  // gone or cannot be looked at.
  virtual std::optional<entry_status> status(folder_handle folder, const std::string& name) = 0;

  // Opens the entry `name` of the open folder `folder` for reading, relative
  // to the folder, never by a path; a link is followed (a link to a file is
  // an entry too), and the caller compares the identity it gets with the
  // one status() gave. Nothing when it is not a regular file, cannot be
  // opened, or its data is not on this computer: such a file is never
  // fetched to be read. Opening never blocks (a pipe put in its place fails).
  // `reading` says how it will be read, for the system's read-ahead.
  // Each open file costs a handle until close_file(). (A platform that
  // reads no files leaves these three as they are: then no file can be
  // read, and each is said to be unreadable.)
  virtual std::optional<opened_file> open_file(folder_handle /*folder*/, const std::string& /*name*/,
                                               file_reading /*reading*/) {
    return std::nullopt;
  }

  // Reads up to `size` bytes at `offset` of the open file into `buffer`.
  // Returns how many were read: fewer than asked only at the end of the
  // file. Nothing on a failure.
  virtual std::optional<std::size_t> read_file(file_handle /*file*/, std::uint64_t /*offset*/, char* /*buffer*/,
                                               std::size_t /*size*/) {
    return std::nullopt;
  }

  // Gives back a handle from open_file().
  virtual void close_file(file_handle /*file*/) {}

  // Removes the one file `name` of the open folder (a link itself, never its
  // target). Never removes a folder. Returns success, or why it failed.
  virtual result<void> remove_file(folder_handle folder, const std::string& name) = 0;

  // Removes that one file harder than remove_file does (read-only files
  // included), without prompting, touching nothing else. Returns success
  // when the file is gone, or why it is not.
  virtual result<void> force_remove(folder_handle folder, const std::string& name) = 0;

  // Moves the one file `name` of the open folder (a link itself, not its
  // target) to the desktop's trash (on Windows the Recycle Bin), without
  // any prompt or window, read-only files included, so that the user can
  // restore it to where it was. The file moved is the one in that folder,
  // whatever has become of the folder's path since it was opened; `path` is
  // where the scan found it, for the record of where it came from where the
  // folder's own path cannot be told. Never moves a folder. When the file
  // cannot go to a trash it is left exactly where it is: never deleted by
  // other means. Prepares what it needs on the first call, so that a run
  // that never calls it pays nothing for it. Returns success when the file
  // is in the trash, from where it can be put back; otherwise why it stays
  // (no trash on its volume, no permission, gone), of the kind `unsupported`
  // when this system offers the program no trash at all (its trash support
  // could not be loaded).
  virtual result<void> move_to_trash(folder_handle folder, const std::string& name, const std::string& path) = 0;

  // The program's own small files in the user's settings folder: on Linux
  // $XDG_CONFIG_HOME/bookcull (~/.config/bookcull when that is not set to an
  // absolute path), on Windows %APPDATA%\bookcull. `name` is a plain file
  // name, never a path.
  //
  // read_setting() returns the whole file, at most `at_most` bytes. Its
  // failure is `missing` when the file (or the folder) is not there, which
  // is no trouble; any other failure means that it is there and could not
  // be read, or holds more than `at_most` bytes (`other`): such a file is
  // never written over. Never follows a link in place of the file (a link
  // is refused as `other`), never blocks on a pipe.
  virtual result<std::string> read_setting(const std::string& name, std::size_t at_most) = 0;

  // Puts `contents` in place of the file `name` in that folder, making the
  // folder (for the user alone) when it is not there: written whole to a new
  // file beside it and flushed, then renamed over it in one step, so that a
  // run cut short leaves the old file or the new one, never a part of
  // either. Returns success or why not (the old file is then as it was).
  virtual result<void> write_setting(const std::string& name, const std::string& contents) = 0;

  // Whether the file system tells names apart only up to case (Windows,
  // where "Cover.JPG" and "cover.jpg" name one file).
  virtual bool names_ignore_case() const { return false; }
};

}  // namespace bookcull
