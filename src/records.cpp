#include "records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace bookcull {

std::string_view text_store::keep(std::string_view text) {
  // Blocks in small pages, each filled as far as it is used: a large page
  // would cost its whole size for the last few names in it.
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  if (text.empty()) return {};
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
  if (records_.size() >= kNoFolder || name.size() > UINT32_MAX) throw std::length_error("folder table");
  const auto index = static_cast<std::uint32_t>(records_.size());
  records_.push_back({.name_data = name.data(),
                      .inode = id.inode,
                      .parent = parent,
                      .name_size = static_cast<std::uint32_t>(name.size()),
                      .device = device_index(id.device),
                      .role = role,
                      .inode_high = id.inode_high != 0});
  if (id.inode_high != 0) inode_highs_.emplace_back(index, id.inode_high);
  return index;
}

file_id folder_table::id(std::uint32_t index) const {
  const folder_record& record = records_[index];
  return {.device = devices_[record.device],
          .inode = record.inode,
          .inode_high = record.inode_high ? inode_high_of(index) : 0};
}

bool folder_table::has_id(std::uint32_t index, const file_id& id) const {
  const folder_record& record = records_[index];
  return record.inode == id.inode && devices_[record.device] == id.device &&
         (record.inode_high ? inode_high_of(index) : 0) == id.inode_high;
}

std::uint32_t folder_table::device_index(std::uint64_t device) {
  if (last_device_ < devices_.size() && devices_[last_device_] == device) return last_device_;
  const auto found = std::find(devices_.begin(), devices_.end(), device);
  last_device_ = static_cast<std::uint32_t>(found - devices_.begin());
  if (found == devices_.end()) devices_.push_back(device);
  return last_device_;
}

std::uint64_t folder_table::inode_high_of(std::uint32_t index) const {
  const auto at = std::lower_bound(inode_highs_.begin(), inode_highs_.end(), index,
                                   [](const auto& kept, std::uint32_t wanted) { return kept.first < wanted; });
  return at != inode_highs_.end() && at->first == index ? at->second : 0;
}

std::string folder_path(const folder_table& folders, std::uint32_t index) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t at = index; at != kNoFolder; at = folders[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += folders[*it].name();
    if (folders[*it].parent != kNoFolder) path += '/';
  }
  return path;
}

std::string path_of(const library& files, const file_entry& entry) {
  std::string path = folder_path(files.folders, entry.folder);
  path += entry.name();
  return path;
}

}  // namespace bookcull
