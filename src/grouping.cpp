#include "grouping.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "util/text.h"

namespace bookcull {

bool sorts_before(const file_entry* a, const file_entry* b) {
  if (const int by_name = a->base_name().compare(b->base_name()); by_name != 0) return by_name < 0;
  return a->extension() < b->extension();
}

namespace {

// Sorts `keys` by their bits from `low_bit` up, keeping the order of keys
// equal in those bits: a radix sort, eleven bits a pass.
void sort_high_bits(std::vector<std::uint64_t>& keys, int low_bit) {
  constexpr int kDigitBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  std::vector<std::uint64_t> spare(keys.size());
  std::vector<std::size_t> starts(kDigits);
  for (int shift = low_bit; shift < 64; shift += kDigitBits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const std::uint64_t key : keys) ++starts[(key >> shift) & (kDigits - 1)];
    std::size_t start = 0;
    for (std::size_t& digit_start : starts) start += std::exchange(digit_start, start);
    for (const std::uint64_t key : keys) spare[starts[(key >> shift) & (kDigits - 1)]++] = key;
    keys.swap(spare);
  }
}

}  // namespace

std::vector<duplicate_group> group_duplicates(std::vector<file_entry>& entries) {
  return group_duplicates(entries, [](std::string_view name) { return std::hash<std::string_view>{}(name); });
}

std::vector<duplicate_group> group_duplicates(std::vector<file_entry>& entries, name_hash hash_of) {
  // Most base names occur once, and a single needs no place in the order:
  // it is numbered 1 and dropped. So the entries are first told apart by a
  // hash of the base name, and only those whose hash occurs more than once
  // are sorted by text. Equal names have equal hashes, so every run of
  // equal base names lies whole within one run of equal hashes.
  //
  // Each key holds the hash in its high bits and the entry's index in the
  // low ones: sorting the keys brings equal hashes together, in scan order.
  const std::size_t count = entries.size();
  const auto index_bits = static_cast<int>(std::bit_width(count));
  const std::uint64_t index_mask = index_bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << index_bits) - 1;
  std::vector<std::uint64_t> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    file_entry& entry = entries[i];
    entry.duplicate = false;
    const std::uint64_t hash = hash_of(entry.base_name());
    keys.push_back((index_bits >= 64 ? 0 : hash << index_bits) | i);
  }
  // The keys were made in index order, so a stable sort by the hash alone
  // leaves them wholly sorted.
  sort_high_bits(keys, index_bits);

  std::vector<duplicate_group> groups;
  duplicate_group run;
  for (std::size_t begin = 0; begin < count;) {
    std::size_t end = begin + 1;
    while (end < count && (keys[end] & ~index_mask) == (keys[begin] & ~index_mask)) ++end;
    if (end - begin > 1) {
      // A run of equal hashes: in order by base name and extension, scan
      // order kept among equals; then number each run of equal base names
      // and keep those of two or more as groups.
      run.clear();
      for (std::size_t k = begin; k < end; ++k) run.push_back(&entries[keys[k] & index_mask]);
      if (run.size() <= 16) {
        // Usually a few formats of one book: sorted in place, stably.
        for (std::size_t k = 1; k < run.size(); ++k) {
          for (std::size_t j = k; j > 0 && sorts_before(run[j], run[j - 1]); --j) std::swap(run[j], run[j - 1]);
        }
      } else {
        std::stable_sort(run.begin(), run.end(), sorts_before);
      }
      for (std::size_t first = 0; first < run.size();) {
        std::size_t last = first + 1;
        while (last < run.size() && run[last]->base_name() == run[first]->base_name()) ++last;
        if (last - first > 1) {
          duplicate_group& group = groups.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(first),
                                                       run.begin() + static_cast<std::ptrdiff_t>(last));
          for (file_entry* member : group) member->duplicate = true;
        }
        first = last;
      }
    }
    begin = end;
  }
  keys = {};

  // Groups in base-name order; no two groups share a base name. Each name's
  // first eight bytes sort beside it as a number (big-endian, padded with
  // zeros, which orders as the text does), so most comparisons never read
  // the names themselves.
  struct group_key {
    std::uint64_t head;
    std::string_view name;
    std::size_t group;
  };
  std::vector<group_key> order;
  order.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::string_view name = groups[g].front()->base_name();
    order.push_back({name_head(name), name, g});
  }
  std::sort(order.begin(), order.end(), [](const group_key& a, const group_key& b) {
    return a.head != b.head ? a.head < b.head : a.name < b.name;
  });
  std::vector<duplicate_group> sorted_groups;
  sorted_groups.reserve(order.size());
  for (const group_key& key : order) sorted_groups.push_back(std::move(groups[key.group]));
  return sorted_groups;
}

std::vector<duplicate_group> join_groups(std::vector<file_entry>& entries, const std::vector<duplicate_group>& groups,
                                         const std::vector<entry_set>& together) {
  const auto index_of = [&entries](const file_entry* entry) {
    return static_cast<std::uint32_t>(entry - entries.data());
  };
  std::vector<std::uint32_t> parent(entries.size());
  std::iota(parent.begin(), parent.end(), 0u);
  const auto root = [&parent](std::uint32_t at) {
    while (parent[at] != at) at = parent[at] = parent[parent[at]];
    return at;
  };
  const auto unite = [&](std::uint32_t a, std::uint32_t b) { parent[root(a)] = root(b); };
  std::vector<bool> joined(entries.size(), false);
  for (const duplicate_group& group : groups) {
    for (const file_entry* member : group) {
      unite(index_of(member), index_of(group.front()));
      joined[index_of(member)] = true;
    }
  }
  for (const entry_set& set : together) {
    for (const std::uint32_t e : set) {
      unite(e, set.front());
      joined[e] = true;
    }
  }
  // The groups, members in scan order so far.
  std::unordered_map<std::uint32_t, std::size_t> group_of;
  std::vector<duplicate_group> joined_groups;
  for (std::uint32_t e = 0; e < entries.size(); ++e) {
    if (!joined[e]) continue;
    const auto [at, added] = group_of.try_emplace(root(e), joined_groups.size());
    if (added) joined_groups.emplace_back();
    joined_groups[at->second].push_back(&entries[e]);
    entries[e].duplicate = true;
  }
  for (duplicate_group& group : joined_groups) std::stable_sort(group.begin(), group.end(), sorts_before);
  std::sort(joined_groups.begin(), joined_groups.end(), [](const duplicate_group& a, const duplicate_group& b) {
    return a.front()->base_name() < b.front()->base_name();
  });
  return joined_groups;
}

}  // namespace bookcull
