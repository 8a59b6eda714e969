#include "folders.h"

#include <algorithm>
#include <string>

#include "messages.h"
#include "text.h"

namespace bookcull {
folder_cache::folder_cache(file_system& os, console& lines, const std::vector<folder_record>& folders)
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
  if (failed_[index]) return {};
  if (slot_of_[index] != kNone) {
    slot& open = open_[slot_of_[index]];
    open.used = true;
    return open.handle;
  }
  const folder_record& folder = folders_[index];
  folder_handle parent;
  if (folder.parent != kNoFolder) {
    parent = get(folder.parent);
    if (!parent) {
      failed_[index] = true;
      return {};
    }
  }
  file_id id;
  const folder_handle handle = os_.open_folder(parent, std::string(folder.name), id);
  if (!handle || id != folder.id) {
    if (handle) os_.close_folder(handle);
    failed_[index] = true;
    lines_.print_error(messages::kFolderReplaced + printable(folder_path(folders_, index)));
    trouble_ = true;
    return {};
  }
  std::uint32_t place = static_cast<std::uint32_t>(open_.size());
  if (open_.size() == stay_open_) {
    // One not used since the hand last passed it makes room (a clock: the
    // folders in use stay, at a constant cost per folder opened). A
    // folder whose child is being opened was just used, so it stays.
    while (open_[hand_].used) {
      open_[hand_].used = false;
      hand_ = (hand_ + 1) % open_.size();
    }
    place = static_cast<std::uint32_t>(hand_);
    hand_ = (hand_ + 1) % open_.size();
    os_.close_folder(open_[place].handle);
    slot_of_[open_[place].index] = kNone;
    open_[place] = {index, handle, true};
  } else {
    open_.push_back({index, handle, true});
  }
  slot_of_[index] = place;
  return handle;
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
