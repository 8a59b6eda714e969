#include "util/id_set.h"

namespace bookcull {
namespace {

constexpr std::size_t kFirstSlots = 64;

}  // namespace

std::size_t id_set::place(const file_id& id) const {
  const std::size_t mask = slots_.size() - 1;
  // The hash's high bits mixed down: its low bits alone follow the inode's.
  std::size_t hash = file_id_hash{}(id);
  hash ^= hash >> 29;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (!used_[at] || slots_[at] == id) return at;
  }
}

std::pair<const file_id*, bool> id_set::insert(const file_id& id) {
  // At most three slots in four used, so that a probe ends soon.
  if (4 * (size_ + 1) > 3 * slots_.size()) grow();
  const std::size_t at = place(id);
  if (used_[at]) return {&slots_[at], false};
  slots_[at] = id;
  used_[at] = true;
  ++size_;
  return {&slots_[at], true};
}

bool id_set::contains(const file_id& id) const { return !slots_.empty() && used_[place(id)]; }

void id_set::clear() {
  // Memory given back: the set is dropped once the walk is over.
  std::vector<file_id>().swap(slots_);
  std::vector<bool>().swap(used_);
  size_ = 0;
}

void id_set::grow() {
  std::vector<file_id> old_slots(slots_.empty() ? kFirstSlots : 2 * slots_.size());
  std::vector<bool> old_used(old_slots.size());
  old_slots.swap(slots_);
  old_used.swap(used_);
  for (std::size_t i = 0; i < old_slots.size(); ++i) {
    if (!old_used[i]) continue;
    const std::size_t at = place(old_slots[i]);
    slots_[at] = old_slots[i];
    used_[at] = true;
  }
}

}  // namespace bookcull
