// What the removal is to do, decided by the keeper stage before anything
// goes: one record a set, with its keeper, the members that go, the members
// that stay beside the keeper and why, and what was first seen of each.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "records.h"

namespace bookcull {

class folder_cache;

// A file as it was looked at: the file, its size, when it was last written.
struct file_state {
  file_id id;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  friend bool operator==(const file_state&, const file_state&) = default;
};

// What a file of the removal was when it was first looked at: by the
// comparison of contents (-c, `read` when its bytes were read then), or by
// the preview that a confirmed run (-i) follows. A file that is no longer
// as it was then is not acted on, and a keeper that is not is not trusted:
// what the person saw listed is what is acted on.
struct first_look {
  file_state state;
  bool read = false;
};

// A member of a set, and what was first seen of it; nothing until it has
// been looked at (the removal records what it sees then).
struct planned_file {
  const file_entry* entry = nullptr;
  std::optional<first_look> first;
};

// A member that stays beside its set's keeper (contents compared): of the
// keeper's base name and format, but not the keeper's bytes (`differs`), or
// bytes that could not be told.
struct kept_member {
  const file_entry* entry = nullptr;
  bool differs = false;
  bool keeps_a_group = false;  // it is the keeper of a set of its own too, and shown there
};

// One set: the file that stays, and what becomes of the others. A set whose
// members all lie in kept libraries has nothing to go, and keeps its place
// so that the sets after it keep their numbers.
struct set_plan {
  planned_file keeper;
  std::vector<planned_file> goes;   // in the order they go
  std::vector<kept_member> beside;  // stay beside the keeper, in the order they are shown
};

// What the removal acts on: every set, in the order of their numbers, and
// what it needs of the whole run.
struct removal_plan {
  const library* files = nullptr;   // the run's records; never null once planned
  folder_cache* folders = nullptr;  // the folders the comparison of contents opened, to use again; or none
  std::vector<set_plan> sets;
};

}  // namespace bookcull
