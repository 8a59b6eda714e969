// The identity of a file or folder, which the records keep and the
// platform hands out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bookcull {

// What a file is, as far as its identity goes: two names lead to the same
// file (or folder) when their ids are equal.
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t inode_high = 0;  // the upper half of a 128-bit file id, where the system has one
  friend bool operator==(const file_id&, const file_id&) = default;
};

// Whether `id` is one of `ids`.
inline bool holds(const std::vector<file_id>& ids, const file_id& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct file_id_hash {
  std::size_t operator()(const file_id& id) const noexcept {
    return static_cast<std::size_t>((id.inode ^ id.inode_high * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull ^
                                    id.device);
  }
};

}  // namespace bookcull
