// Finding the sets of files that share a base name.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "records.h"

namespace bookcull {

// Sorts the entries by base name and extension (scan order among equals),
// numbers and marks them, and returns one group per base name that occurs
// more than once, in base-name order: none when no base name is shared.
// The groups point into `entries`, which keeps its
// scan order.
std::vector<duplicate_group> group_duplicates(std::vector<file_entry>& entries);

// The same, with base names told apart first by `hash`. Any hash gives the
// same result; a poor one only takes longer. For the tests.
using name_hash = std::size_t (*)(std::string_view);
std::vector<duplicate_group> group_duplicates(std::vector<file_entry>& entries, name_hash hash);

// The order of a group's members: base name first, extension second, each
// as unsigned bytes, which for UTF-8 is code point order.
bool sorts_before(const file_entry* a, const file_entry* b);

}  // namespace bookcull
