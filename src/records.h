// The plain records one run works on.
#pragma once

#include <string>
#include <vector>

namespace bookcull {

// One scanned file. `path`, `name_nohj` and `hj` are set by the scan;
// `num` and `repeat` by the grouping.
struct file_entry {
  std::string path;       // full path, '/' separated below the root
  std::string name_nohj;  // base name: the file name without its extension
  std::string hj;         // extension: what follows the last '.' of the name
  int num = 0;            // position within its run of equal base names
  bool repeat = false;    // true: duplicate, false: single
};

// The run's state.
struct Files_Names {
  std::vector<file_entry> sort_list;  // every scanned file, in scan order
  std::string ml_name;                // the chosen root with one '/' appended
};

// Entries of one base name, in sorted order. They point into `sort_list`.
using dup_group = std::vector<file_entry*>;

}  // namespace bookcull
