// The walk's record of the folders it has been to: the indices of their
// records in the library's table of folders, in one flat table, so that a
// folder costs 4 bytes and a little room, its identity read from its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_id.h"
#include "records.h"

namespace bookcull {

class folder_set {
 public:
  // A set of records of `folders`, which must outlive it; records are only
  // ever added to the table, never moved within it.
  explicit folder_set(const folder_table& folders) : folders_(folders) {}

  // Whether a folder of the set has the identity `id`.
  bool contains(const file_id& id) const { return !slots_.empty() && slots_[place(id)] != kNoFolder; }
  // Adds the folder record `index`, whose identity is in the set of none.
  void add(std::uint32_t index);
  std::size_t size() const { return size_; }
  void clear();
  // Calls `visit` with the identity of every folder in the set, in no order.
  template <typename visitor>
  void for_each(visitor&& visit) const {
    for (const std::uint32_t index : slots_) {
      if (index != kNoFolder) visit(folders_.id(index));
    }
  }

 private:
  // Where `id` is in `slots_`, or the empty slot where it would go.
  std::size_t place(const file_id& id) const;
  void grow();

  const folder_table& folders_;
  // Open addressing, probed in a row; kNoFolder is an empty slot.
  std::vector<std::uint32_t> slots_;
  std::size_t size_ = 0;
};

}  // namespace bookcull
