// Finding the sets of files that share a base name.
#pragma once

#include <vector>

#include "records.h"

namespace bookcull {

// Sorts the entries by base name and extension (scan order among equals),
// numbers and marks them, and returns one group per base name that occurs
// more than once, in base-name order. With no such base name the result is
// a single empty group. The groups point into `sort_list`, which keeps its
// scan order.
std::vector<dup_group> group_duplicates(std::vector<file_entry>& sort_list);

}  // namespace bookcull
