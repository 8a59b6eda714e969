/*
 * Keeps names and folder records compactly in memory. text_store copies text into blocks that
 * never move, so every view it returns stays valid as long as the store lives, and
 * file_entry::kept stores a name either plainly or preceded by its two sizes. folder_table keeps
 * one record per folder, with its name in a separate block arena addressed by a 32-bit position,
 * and its device and high inode bits reduced to a small place or a flag, with rare values kept
 * apart in side lists sorted by index. folder_path and path_of rebuild a path by following parent
 * links up to the root.
 */
#include "records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace bookcull {

std::string_view text_store::keep(std::string_view text) {
  // Blocks in small pages, each filled as far as it is used: a large page
  // would cost its whole size for the last few names in it.
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  // Empty text gets an empty view and uses no space.
  if (text.empty()) return {};
  // When the text does not fit in what is left, a new block of at least 4 MiB (or of the text's
  // own size) is started and the rest of the old block is abandoned. For example, with 10 bytes
  // left, a 20-byte name begins a new block.
  if (text.size() > left_) {
    const std::size_t size = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = blocks_.back().get();
    left_ = size;
  }
  char* kept = free_;
  std::memcpy(kept, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return {kept, text.size()};
}

file_entry file_entry::kept(text_store& texts, std::string_view name, std::string_view base_name) {
  // A name is kept plainly when it is at most 65,535 bytes long and its base name is the name up
  // to its last dot, or the whole name when it has no dot. So "a.tar.gz" with base "a.tar" is
  // plain, but with base "a" it is not, and it gets two 64-bit sizes written ahead of the name and
  // base name. name_data then points past the sizes, and sizes_before tells readers to look back
  // for them.
  if (name.size() <= UINT16_MAX && name.substr(0, name.rfind('.')) == base_name) return named(texts.keep(name));
  const std::uint64_t sizes[2] = {name.size(), base_name.size()};
  std::string text(reinterpret_cast<const char*>(sizes), sizeof sizes);
  text += name;
  text += base_name;
  file_entry entry;
  entry.name_data = texts.keep(text).data() + sizeof sizes;
  entry.sizes_before = true;
  return entry;
}

std::uint32_t folder_table::add(std::uint32_t parent, std::string_view name, const file_id& id, folder_role role) {
  // Indexes must stay below kNoFolder, which marks "no parent".
  if (records_.size() >= kNoFolder || name.size() > UINT32_MAX) throw std::length_error("folder table");
  const auto index = static_cast<std::uint32_t>(records_.size());
  const std::uint16_t device = device_place(id.device);
  records_.push_back({.inode = id.inode,
                      .parent = parent,
                      .name_at = keep_name(name),
                      .name_size = static_cast<std::uint32_t>(name.size()),
                      .device = device,
                      .inode_high = id.inode_high != 0,
                      .role = role});
  // Records are added in increasing index order, so both side lists stay sorted, which
  // kept_apart's binary search depends on.
  if (device == kDeviceApart) devices_apart_.emplace_back(index, id.device);
  if (id.inode_high != 0) inode_highs_.emplace_back(index, id.inode_high);
  return index;
}

std::uint32_t folder_table::keep_name(std::string_view name) {
  constexpr std::size_t kBlock = std::size_t{1} << kNameBlockBits;
  if (name_blocks_.empty() || name.size() > name_block_size_ - name_block_used_) {
    // 4,096 blocks: 4 GiB of names, as many as 32 bits can place.
    if (name_blocks_.size() >= (std::size_t{1} << (32 - kNameBlockBits))) throw std::length_error("folder names");
    name_block_size_ = std::max(kBlock, name.size());
    name_blocks_.push_back(std::make_unique_for_overwrite<char[]>(name_block_size_));
    name_block_used_ = 0;
  }
  // A position is the block number shifted by kNameBlockBits, OR'd with the offset in that block.
  // For example, offset 100 in the third block is (2 << kNameBlockBits) | 100.
  const auto at = static_cast<std::uint32_t>(((name_blocks_.size() - 1) << kNameBlockBits) | name_block_used_);
  std::memcpy(name_blocks_.back().get() + name_block_used_, name.data(), name.size());
  name_block_used_ += name.size();
  return at;
}

file_id folder_table::id(std::uint32_t index) const {
  const folder_record& record = records_[index];
  return {
      .device = device_of(index), .inode = record.inode, .inode_high = record.inode_high ? inode_high_of(index) : 0};
}

bool folder_table::has_id(std::uint32_t index, const file_id& id) const {
  const folder_record& record = records_[index];
  // The inode is compared first, so device_of and the side lists are consulted only when the inode
  // already matches.
  return record.inode == id.inode && device_of(index) == id.device &&
         (record.inode_high ? inode_high_of(index) : 0) == id.inode_high;
}

std::uint16_t folder_table::device_place(std::uint64_t device) {
  // The place found last is tried before a linear search. Once the table holds kDeviceApart
  // devices, a new one gets kDeviceApart, and add keeps its full value apart.
  if (last_device_ < devices_.size() && devices_[last_device_] == device) return last_device_;
  const auto found = std::find(devices_.begin(), devices_.end(), device);
  const auto place = static_cast<std::size_t>(found - devices_.begin());
  if (found == devices_.end()) {
    if (devices_.size() == kDeviceApart) return kDeviceApart;
    devices_.push_back(device);
  }
  last_device_ = static_cast<std::uint16_t>(place);
  return last_device_;
}

namespace {

// The value kept apart for record `index`, or 0.
std::uint64_t kept_apart(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& kept, std::uint32_t index) {
  const auto at = std::lower_bound(kept.begin(), kept.end(), index,
                                   [](const auto& one, std::uint32_t wanted) { return one.first < wanted; });
  // Zero when the record has nothing kept apart.
  return at != kept.end() && at->first == index ? at->second : 0;
}

}  // namespace

std::uint64_t folder_table::device_of(std::uint32_t index) const {
  const std::uint16_t device = records_[index].device;
  return device == kDeviceApart ? kept_apart(devices_apart_, index) : devices_[device];
}

std::uint64_t folder_table::inode_high_of(std::uint32_t index) const { return kept_apart(inode_highs_, index); }

std::string folder_path(const folder_table& folders, std::uint32_t index) {
  std::vector<std::uint32_t> chain;
  // The chain runs from the folder up to the root, and is then walked root first. A '/' follows
  // every name except the root's, so names R, a and b give R + "a/" + "b/".
  for (std::uint32_t at = index; at != kNoFolder; at = folders[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += folders.name(*it);
    if (folders[*it].parent != kNoFolder) path += '/';
  }
  return path;
}

std::string path_of(const library& files, const file_entry& entry) {
  std::string path = folder_path(files.folders, entry.folder);
  // Unless the entry's folder is the root, its path already ends in '/', so the name is appended
  // directly.
  path += entry.name();
  return path;
}

}  // namespace bookcull
