#include "records.h"

#include "platform/memory.h"

#include <algorithm>
#include <cstring>

namespace bookcull {

std::string_view text_store::keep(std::string_view text) {
  // Blocks of whole large pages, so that a million names cost a few page
  // faults.
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  if (text.empty()) return {};
  if (text.size() > left_) {
    const std::size_t size = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = blocks_.back().get();
    left_ = size;
    // Not the first: a small library fills a few small pages of it, and a
    // large page costs its whole size to clear when it is first touched.
    if (blocks_.size() > 1) prefer_large_pages(free_, size);
  }
  char* kept = free_;
  std::memcpy(kept, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return {kept, text.size()};
}

std::string folder_path(const std::vector<folder_record>& folders, std::uint32_t index) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t at = index; at != kNoFolder; at = folders[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += folders[*it].name;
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
