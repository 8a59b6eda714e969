// Deleting the files that did not survive, one console line each.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "records.h"

namespace bookcull {

using file_ids = std::unordered_set<file_id, file_id_hash>;

// What the removal must leave alone: the files of the survivors (every keeper
// and every link that stays), by identity, links followed.
struct removal_guard {
  file_ids protected_files;
  // True for an entry known, from the scan's fingerprints, to be none of
  // the protected files; its identity need not be asked for.
  std::function<bool(const file_entry&)> unshared;
};

// Takes every identity the removal of `groups` will compare against, before
// anything is deleted. `fingerprints` holds one per entry of `sort_list`, as
// the scan made them (scan_state::file_tags); the guard refers to both.
removal_guard guard_survivors(platform& os, std::vector<file_entry*> survivors, const std::vector<dup_group>& groups,
                              const std::vector<file_entry>& sort_list,
                              const std::vector<std::uint32_t>& fingerprints);

// Deletes every entry left in `group`, in group order, printing one line for
// each. An entry that is one of the guard's protected files (a link to it, a
// hard link, the same file reached twice) is left alone and gets no line.
// With `to_trash`, each is moved to the trash instead, and one that cannot
// be stays where it is (never deleted by other means); returns false when
// that happened to any.
bool remove_group(platform& os, const dup_group& group, const removal_guard& guard, bool to_trash = false);

}  // namespace bookcull
