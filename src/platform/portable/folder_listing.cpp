#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace bookcull {
namespace {

// Names go into blocks that double from the first size to the largest; a
// name longer than that gets a block of its own size.
constexpr std::size_t kFirstBlock = 128;
constexpr std::size_t kLargestBlock = std::size_t{64} << 10;

}  // namespace

dir_entry& folder_listing::add(std::string_view name) {
  const std::size_t needed = name.size() + 1;
  while (filling_ < blocks_.size() && blocks_[filling_].size - used_ < needed) {
    ++filling_;
    used_ = 0;
  }
  if (filling_ == blocks_.size()) {
    const std::size_t size = std::max(
        {needed, next_block_, blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks_.back().size)});
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size});
    used_ = 0;
    next_block_ = 0;
  }
  char* kept = blocks_[filling_].text.get() + used_;
  std::memcpy(kept, name.data(), name.size());
  kept[name.size()] = '\0';
  used_ += needed;
  dir_entry& added = entries.emplace_back();
  added.name = {kept, name.size()};
  return added;
}

void folder_listing::make_room(std::size_t count, std::size_t name_bytes) {
  // Growing as a vector grows: a large folder comes in many parts.
  if (entries.capacity() - entries.size() < count)
    entries.reserve(std::max(entries.size() + count, 2 * entries.capacity()));
  // Where they do not all fit in the block being filled, the next block
  // made holds them all, whatever of them went before it.
  const bool fit = filling_ < blocks_.size() && blocks_[filling_].size - used_ >= name_bytes;
  next_block_ = fit ? 0 : name_bytes;
}

void folder_listing::clear() {
  entries.clear();
  filling_ = 0;
  used_ = 0;
}

std::size_t folder_listing::memory() const {
  std::size_t bytes = entries.capacity() * sizeof(dir_entry);
  for (const block& kept : blocks_) bytes += kept.size;
  return bytes;
}

}  // namespace bookcull
