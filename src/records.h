// The plain records one run works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_id.h"

namespace bookcull {

// Text kept for the whole run, in large blocks that never move, so that the
// records can point into it: a million paths cost their bytes and little
// more, and no allocation each.
class text_store {
 public:
  // A lasting copy of `text`.
  std::string_view keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
};

// No folder: the parent of the chosen one.
constexpr std::uint32_t kNoFolder = UINT32_MAX;

// What may become of the files of a folder, by where it really lies.
enum class folder_role : std::uint8_t {
  tidied,     // in a chosen folder: its duplicates go
  kept,       // in a kept library (-k), however it was reached: nothing in it goes
  kept_only,  // a part of a kept library that -x leaves out: walked only for its
              // links, whose targets stay; its files take no part
  read_only,  // reached through a link, but lying outside every chosen folder:
              // its files take part and can be keepers, but nothing in it goes
};

// One folder the scan listed. The removal reaches it again through its
// parent and checks it is still this one.
struct folder_record {
  std::uint32_t parent = kNoFolder;  // index in library::folders
  std::string_view name;             // its name in the parent; the chosen folder's whole path
  file_id id;                        // its identity when it was listed
  folder_role role = folder_role::tidied;
};

// One scanned file: its folder, and its own name in the run's name arena
// (library::texts), with where its extension starts. Its base name is not
// kept apart: usually it is the name up to the '.' of the extension, and the
// rare one that is not (the extension also appears earlier in the name) is
// kept in the arena right after the name. The grouping tells base names
// apart by a hash and compares their text only when hashes meet. Full paths
// are made only for the lines that name it. `duplicate` is set by the
// grouping (and, comparing contents, by the join). 24 bytes.
struct file_entry {
  const char* name_data = nullptr;   // the file's own name
  std::uint32_t folder = kNoFolder;  // the folder it was listed in
  std::uint16_t name_size = 0;
  std::uint16_t dot = 0;             // where the '.' before the extension is in the name
  std::uint16_t base_size = 0;       // the base name's length
  bool link : 1 = false;             // the entry is a link to a file
  bool duplicate : 1 = false;        // it is in a group: its base name (or, with -c, its bytes) shared
  bool offline : 1 = false;          // its data is not on this computer (dir_entry::offline)
  bool base_after_name : 1 = false;  // the base name's text follows the name's

  std::string_view name() const { return {name_data, name_size}; }
  // The file name without its extension.
  std::string_view base_name() const { return {base_after_name ? name_data + name_size : name_data, base_size}; }
  // What follows the last '.' of the name.
  std::string_view extension() const { return name().substr(dot + 1u); }

  // An entry for `name` (kept elsewhere for as long as the entry), whose
  // last '.' is at `dot`. `base_name` is the start of `name`, or the text
  // right after it.
  static file_entry named(std::string_view name, std::string_view base_name, std::size_t dot) {
    file_entry entry;
    entry.name_data = name.data();
    entry.name_size = static_cast<std::uint16_t>(name.size());
    entry.dot = static_cast<std::uint16_t>(dot);
    entry.base_size = static_cast<std::uint16_t>(base_name.size());
    entry.base_after_name = base_name.data() != name.data() && !base_name.empty();
    return entry;
  }
};

static_assert(sizeof(file_entry) <= 24, "a million files cost 24 MB of records");

// A link to a file that is no entry (its name carries no extension): it
// stays, so the file it leads to must stay too.
struct file_link {
  std::uint32_t folder = kNoFolder;
  std::string_view name;
  file_id target;  // what it led to when it was scanned
};

// An entry that is a link to a file.
struct linked_file {
  std::size_t entry = 0;  // index into library::entries
  file_id target;         // what it led to when it was scanned
  friend bool operator==(const linked_file&, const linked_file&) = default;
};

// The run's state.
struct library {
  std::vector<file_entry> entries;        // every scanned file, in scan order
  std::string root;                       // the chosen root with one '/' appended
  std::vector<folder_record> folders;     // every folder listed, the chosen one first
  std::vector<linked_file> linked_files;  // the entries that are links
  std::vector<file_link> other_links;     // links to files that are no entries
  text_store texts;                       // the text the entries point into
};

// Whether the file `entry` lies in a kept library.
inline bool in_kept_library(const library& files, const file_entry& entry) {
  const folder_role role = files.folders[entry.folder].role;
  return role == folder_role::kept || role == folder_role::kept_only;
}

// Whether the file `entry` may be removed at all: it lies in a chosen
// folder, not in a kept library nor outside every chosen folder.
inline bool may_go(const library& files, const file_entry& entry) {
  return files.folders[entry.folder].role == folder_role::tidied;
}

// Entries of one base name, in sorted order. They point into `entries`.
using duplicate_group = std::vector<file_entry*>;

// The path of folder `index`, ending in '/'.
std::string folder_path(const std::vector<folder_record>& folders, std::uint32_t index);

// The full path of `entry`, for the lines that name it.
std::string path_of(const library& files, const file_entry& entry);

}  // namespace bookcull
