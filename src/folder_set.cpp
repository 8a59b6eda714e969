#include "folder_set.h"

namespace bookcull {
namespace {

constexpr std::size_t kFirstSlots = 64;

}  // namespace

std::size_t folder_set::place(const file_id& id) const {
  const std::size_t mask = slots_.size() - 1;
  // The hash's high bits mixed down: its low bits alone follow the inode's.
  std::size_t hash = file_id_hash{}(id);
  hash ^= hash >> 29;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at] == kNoFolder || folders_.has_id(slots_[at], id)) return at;
  }
}

void folder_set::add(std::uint32_t index) {
  // At most three slots in four used, so that a probe ends soon.
  if (4 * (size_ + 1) > 3 * slots_.size()) grow();
  const std::size_t at = place(folders_.id(index));
  if (slots_[at] != kNoFolder) return;
  slots_[at] = index;
  ++size_;
}

void folder_set::clear() {
  // Memory given back: the set is dropped once the walk is over.
  std::vector<std::uint32_t>().swap(slots_);
  size_ = 0;
}

void folder_set::grow() {
  std::vector<std::uint32_t> old_slots(slots_.empty() ? kFirstSlots : 2 * slots_.size(), kNoFolder);
  old_slots.swap(slots_);
  for (const std::uint32_t index : old_slots) {
    if (index != kNoFolder) slots_[place(folders_.id(index))] = index;
  }
}

}  // namespace bookcull
