// The plain records one run works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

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

// One folder the scan listed. The removal reaches it again through its
// parent and checks it is still this one.
struct folder_record {
  std::uint32_t parent = kNoFolder;  // index in library::folders
  std::string_view name;             // its name in the parent; the chosen folder's whole path
  file_id id;                        // its identity when it was listed
};

// One scanned file. `path`, `base_name` and `extension` are set by the scan, as
// views of text that lives as long as the run (library::texts);
// `duplicate` by the grouping.
struct file_entry {
  std::string_view path;       // full path, '/' separated below the root
  std::string_view base_name;  // base name: the file name without its extension
  std::string_view extension;         // extension: what follows the last '.' of the name
  bool duplicate = false;         // true: duplicate, false: single
  bool link = false;           // the entry is a link to a file
  std::uint32_t folder = kNoFolder;  // the folder it was listed in
  // The file's own name in its folder: the end of `path`.
  std::string_view name() const { return path.substr(path.size() - name_size); }
  std::uint32_t name_size = 0;
};

// A link to a file that is no entry (its name carries no extension): it
// stays, so the file it leads to must stay too.
struct file_link {
  std::uint32_t folder = kNoFolder;
  std::string_view name;
};

// The run's state.
struct library {
  std::vector<file_entry> entries;  // every scanned file, in scan order
  std::string root;                // the chosen root with one '/' appended
  std::vector<folder_record> folders;  // every folder listed, the chosen one first
  std::vector<file_link> other_links;  // links to files that are no entries
  text_store texts;                   // the text the entries point into
};

// Entries of one base name, in sorted order. They point into `entries`.
using duplicate_group = std::vector<file_entry*>;

}  // namespace bookcull
