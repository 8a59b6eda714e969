// The plain records one run works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
// parent and checks it is still this one. Its table keeps its name and the
// rest of its identity: `folder_table::name()` and `folder_table::id()`.
// 24 bytes.
struct folder_record {
  std::uint64_t inode = 0;           // file_id::inode
  std::uint32_t parent = kNoFolder;  // index in library::folders
  std::uint32_t name_at = 0;         // where its name is in the table's names
  std::uint32_t name_size = 0;       // its name in the parent; the chosen folder's whole path
  std::uint16_t device = 0;          // index in the table's devices, or kDeviceApart
  bool inode_high = false;           // the table keeps an upper half of the id for it
  folder_role role = folder_role::tidied;
};

static_assert(sizeof(folder_record) <= 24, "a folder costs 24 bytes of record");

// The folders a scan listed, each given the next index, the chosen one
// first, with their names.
class folder_table {
 public:
  // Adds the folder `name` of folder `parent` and returns its index.
  std::uint32_t add(std::uint32_t parent, std::string_view name, const file_id& id, folder_role role);

  const folder_record& operator[](std::size_t index) const { return records_[index]; }
  folder_record& operator[](std::size_t index) { return records_[index]; }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  std::size_t capacity() const { return records_.capacity(); }
  void reserve(std::size_t count) { records_.reserve(count); }

  // The name of folder `index` in its parent (the chosen folder's whole
  // path).
  std::string_view name(std::uint32_t index) const {
    const folder_record& record = records_[index];
    return {name_blocks_[record.name_at >> kNameBlockBits].get() + (record.name_at & kNameBlockMask), record.name_size};
  }
  // The identity folder `index` had when it was listed.
  file_id id(std::uint32_t index) const;
  // Whether that identity is `id`.
  bool has_id(std::uint32_t index, const file_id& id) const;

  // A record's device kept apart, past the devices a 16-bit place tells.
  static constexpr std::uint16_t kDeviceApart = UINT16_MAX;

 private:
  // Names in blocks of 1 MiB (a longer one in a block of its own), each
  // place a block's index above the place in it.
  static constexpr unsigned kNameBlockBits = 20;
  static constexpr std::uint32_t kNameBlockMask = (std::uint32_t{1} << kNameBlockBits) - 1;
  std::uint32_t keep_name(std::string_view name);
  std::uint16_t device_place(std::uint64_t device);
  std::uint64_t device_of(std::uint32_t index) const;
  std::uint64_t inode_high_of(std::uint32_t index) const;

  std::vector<folder_record> records_;
  std::vector<std::unique_ptr<char[]>> name_blocks_;
  std::size_t name_block_used_ = 0;  // of the last block
  std::size_t name_block_size_ = 0;
  // Every device met, in the order met: few, and the last one met is
  // looked at first.
  std::vector<std::uint64_t> devices_;
  std::uint16_t last_device_ = 0;
  // The devices past the first 65,535 met and the upper halves of the ids
  // that have one, by record index, in the order of the records.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> devices_apart_;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> inode_highs_;
};

// One scanned file: its folder, and its own name in the run's name arena
// (library::texts). Its extension is what follows the name's last '.', and
// its base name is usually the name up to that '.'. The rare name whose base
// name is not (the extension also appears earlier in the name), and a name
// too long for `name_size`, have their two sizes kept in the arena right
// before the name and the base name's text right after it. The grouping
// tells base names apart by a hash and compares their text only when hashes
// meet. Full paths are made only for the lines that name it. `duplicate` is
// set by the grouping (and, comparing contents, by the join). 16 bytes.
struct file_entry {
  const char* name_data = nullptr;   // the file's own name
  std::uint32_t folder = kNoFolder;  // the folder it was listed in
  std::uint16_t name_size = 0;       // the name's length, unless the sizes are kept before it
  bool link : 1 = false;             // the entry is a link to a file
  bool duplicate : 1 = false;        // it is in a group: its base name (or, with -c, its bytes) shared
  bool offline : 1 = false;          // its data is not on this computer (dir_entry::offline)
  bool sizes_before : 1 = false;     // the sizes before the name, the base name after it

  std::string_view name() const {
    return sizes_before ? std::string_view{name_data, size_before(2)} : std::string_view{name_data, name_size};
  }
  // The file name without its extension.
  std::string_view base_name() const {
    if (sizes_before) return {name_data + size_before(2), size_before(1)};
    const std::string_view whole = name();
    return whole.substr(0, whole.rfind('.'));
  }
  // What follows the last '.' of the name.
  std::string_view extension() const {
    const std::string_view whole = name();
    return whole.substr(whole.rfind('.') + 1);
  }

  // An entry for `name` (kept elsewhere for as long as the entry), at most
  // 65,535 bytes long, whose base name is the name up to its last '.'.
  static file_entry named(std::string_view name) {
    file_entry entry;
    entry.name_data = name.data();
    entry.name_size = static_cast<std::uint16_t>(name.size());
    return entry;
  }
  // An entry for any `name` and `base_name`, both kept in `texts`.
  static file_entry kept(text_store& texts, std::string_view name, std::string_view base_name);

 private:
  // The size kept `back` sizes before the name: 2 the name's, 1 the base
  // name's.
  std::size_t size_before(int back) const {
    std::uint64_t size;
    std::memcpy(&size, name_data - back * sizeof size, sizeof size);
    return static_cast<std::size_t>(size);
  }
};

static_assert(sizeof(file_entry) <= 16, "a million files cost 16 MB of records");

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
  folder_table folders;                   // every folder listed, the chosen one first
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
std::string folder_path(const folder_table& folders, std::uint32_t index);

// The full path of `entry`, for the lines that name it.
std::string path_of(const library& files, const file_entry& entry);

}  // namespace bookcull
