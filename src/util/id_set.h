// A set of file identities, the walk's record of the folders it has been
// to: one flat table, so that a folder costs its 24 bytes and a little room
// rather than a node of its own, and a lookup one or two reads in a row.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/file_id.h"

namespace bookcull {

class id_set {
 public:
  // Adds `id`; the second of the pair says whether it was not there before.
  std::pair<const file_id*, bool> insert(const file_id& id);
  bool contains(const file_id& id) const;
  std::size_t size() const { return size_; }
  void clear();
  // Calls `visit` with every identity in the set, in no order.
  template <typename visitor>
  void for_each(visitor&& visit) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (used_[i]) visit(slots_[i]);
    }
  }

 private:
  // Where `id` is in `slots_`, or the empty slot where it would go.
  std::size_t place(const file_id& id) const;
  void grow();

  // Open addressing, probed in a row; a slot is empty while its bit in
  // `used_` is not set (any identity may be all zeros).
  std::vector<file_id> slots_;
  std::vector<bool> used_;
  std::size_t size_ = 0;
};

}  // namespace bookcull
