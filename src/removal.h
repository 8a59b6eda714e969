// Deleting the files that did not survive, one console line each.
#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "records.h"

namespace bookcull {

using file_ids = std::unordered_set<file_id, file_id_hash>;

// The identities of the files that must survive the removal: those of the
// given entries, links followed.
file_ids identify(platform& os, const std::vector<file_entry*>& survivors);

// Deletes every entry left in `group`, in group order, printing one line for
// each. An entry that is one of the `protected_files` (a link to it, a hard
// link, the same file reached twice) is left alone and gets no line. Entries
// for which `unshared` is true are known to be none of them and are removed
// without asking for their identity.
void remove_group(platform& os, const dup_group& group, const file_ids& protected_files,
                  const std::function<bool(const file_entry&)>& unshared = {});

}  // namespace bookcull
