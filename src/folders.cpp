#include "folders.h"

#include <algorithm>
#include <string>
#include <utility>

#include "messages.h"
#include "util/text.h"

namespace bookcull {
folder_cache::folder_cache(file_system& os, console& lines, const folder_table& folders)
    : os_(os),
      lines_(lines),
      folders_(folders),
      stay_open_(std::max<std::size_t>(1, os.folders_open_at_most())),
      slot_of_(folders.size(), kNone),
      failed_(folders.size(), false) {}

folder_cache::~folder_cache() {
  for (const slot& open : open_) os_.close_folder(open.handle);
}

folder_handle folder_cache::get(std::uint32_t index) {
  // Up from `index` to the nearest folder open already (or past the top):
  // the folders on the way are opened top down, each through the one above,
  // with a loop rather than a call per level, so no depth is too deep.
  unopened_.clear();
  folder_handle parent;
  for (std::uint32_t at = index;;) {
    if (failed_[at]) return fail_below(unopened_);
    if (slot_of_[at] != kNone) {
      slot& open = open_[slot_of_[at]];
      open.used = true;
      parent = open.handle;
      break;
    }
    unopened_.push_back(at);
    at = folders_[at].parent;
    if (at == kNoFolder) break;
  }
  while (!unopened_.empty()) {
    const std::uint32_t at = unopened_.back();
    file_id id;
    const folder_handle handle = os_.open_folder(parent, std::string(folders_.name(at)), id).value_or({});
    if (!handle || !folders_.has_id(at, id)) {
      if (handle) os_.close_folder(handle);
      std::string line = messages::kFolderReplaced + printable(folder_path(folders_, at));
      if (held_ != nullptr) {
        held_->push_back(std::move(line));
      } else {
        lines_.print_error(line);
      }
      trouble_ = true;
      return fail_below(unopened_);
    }
    keep_open(at, handle);
    unopened_.pop_back();
    parent = handle;
  }
  return parent;
}

void folder_cache::open_ahead(std::span<const std::uint32_t> indexes, work_pool& pool) {
  if (!os_.lists_in_parallel() || pool.threads() == 0) return;
  // The folders on the way to each that are not open, up to one that is.
  std::vector<std::uint32_t> wanted;
  for (const std::uint32_t index : indexes) {
    for (std::uint32_t at = index; at != kNoFolder && slot_of_[at] == kNone && !failed_[at]; at = folders_[at].parent) {
      wanted.push_back(at);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  struct opening {
    std::uint32_t index;
    folder_handle parent;
    folder_handle handle;
    file_id id;
  };
  std::vector<opening> openings;
  // A level at a time from the top: those whose parent is open now, at once.
  for (;;) {
    openings.clear();
    std::erase_if(wanted, [&](std::uint32_t index) {
      const std::uint32_t parent = folders_[index].parent;
      if (parent == kNoFolder || slot_of_[parent] == kNone) return false;
      open_[slot_of_[parent]].used = true;
      openings.push_back({index, open_[slot_of_[parent]].handle, {}, {}});
      return true;
    });
    if (openings.empty()) return;
    // Nothing is opened or closed on this thread meanwhile: the parents stay open.
    pool.run_in_order(openings.size(), [&](std::size_t i) {
      opening& o = openings[i];
      o.handle = os_.open_folder(o.parent, std::string(folders_.name(o.index)), o.id).value_or(folder_handle{});
    });
    for (const opening& o : openings) {
      if (!o.handle) continue;
      if (!folders_.has_id(o.index, o.id)) {
        os_.close_folder(o.handle);  // get() opens it again, and says so
        continue;
      }
      keep_open(o.index, o.handle);
    }
  }
}

folder_handle folder_cache::fail_below(const std::vector<std::uint32_t>& folders) {
  for (const std::uint32_t at : folders) failed_[at] = true;
  return {};
}

void folder_cache::keep_open(std::uint32_t index, folder_handle handle) {
  std::uint32_t place = static_cast<std::uint32_t>(open_.size());
  if (open_.size() == stay_open_) {
    // One not used since the hand last passed it makes room (a clock: the
    // folders in use stay, at a constant cost per folder opened). A
    // folder whose child is being opened was just used, so it stays.
    while (open_[hand_].used || open_[hand_].pinned) {
      open_[hand_].used = false;
      hand_ = (hand_ + 1) % open_.size();
    }
    place = static_cast<std::uint32_t>(hand_);
    hand_ = (hand_ + 1) % open_.size();
    os_.close_folder(open_[place].handle);
    slot_of_[open_[place].index] = kNone;
    open_[place] = {index, handle, true, false};
  } else {
    open_.push_back({index, handle, true, false});
  }
  slot_of_[index] = place;
}

bool folder_cache::pin(std::uint32_t index) {
  if (slot_of_[index] == kNone || pinned_.size() >= pins_at_most()) return false;
  slot& open = open_[slot_of_[index]];
  if (!open.pinned) {
    open.pinned = true;
    pinned_.push_back(index);
  }
  return true;
}

void folder_cache::unpin_all() {
  for (const std::uint32_t index : pinned_) {
    if (slot_of_[index] != kNone) open_[slot_of_[index]].pinned = false;
  }
  pinned_.clear();
}

std::string_view failure_words(failure_kind kind) {
  switch (kind) {
    case failure_kind::missing: return messages::kMissing;
    case failure_kind::not_a_folder: return messages::kNotAFolder;
    case failure_kind::denied: return messages::kDenied;
    default: return {};
  }
}

}  // namespace bookcull
