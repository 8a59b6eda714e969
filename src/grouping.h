// Finding the sets of files that share a base name, and joining them
// through what other matchers find.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Entries that a matcher says belong together (the same bytes, say), by
// their index in the entries; two or more.
using entry_set = std::vector<std::uint32_t>;

// `groups` (of `entries`) joined through `together`: the entries of a set
// belong to one group, and so does everything in a group with one of them.
// An entry in neither is in no group. Each group is in sorted order
// (sorts_before()); the groups are in order of their smallest base name.
// Marks every member a duplicate.
std::vector<duplicate_group> join_groups(std::vector<file_entry>& entries, const std::vector<duplicate_group>& groups,
                                         const std::vector<entry_set>& together);

}  // namespace bookcull
