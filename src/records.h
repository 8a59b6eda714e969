// The plain records one run works on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// One scanned file. `path`, `name_nohj` and `hj` are set by the scan, as
// views of text that lives as long as the run (Files_Names::texts);
// `num` and `repeat` by the grouping.
struct file_entry {
  std::string_view path;       // full path, '/' separated below the root
  std::string_view name_nohj;  // base name: the file name without its extension
  std::string_view hj;         // extension: what follows the last '.' of the name
  int num = 0;                 // position within its run of equal base names
  bool repeat = false;         // true: duplicate, false: single
};

// The run's state.
struct Files_Names {
  std::vector<file_entry> sort_list;  // every scanned file, in scan order
  std::string ml_name;                // the chosen root with one '/' appended
  text_store texts;                   // the text the entries point into
};

// Entries of one base name, in sorted order. They point into `sort_list`.
using dup_group = std::vector<file_entry*>;

}  // namespace bookcull
