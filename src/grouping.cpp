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

// A base name's hash cut to 32 bits, all of its bits mixed in: a poor hash
// (one that differs only in its high or low bits) still spreads.
std::uint32_t short_hash(std::size_t hash) {
  const std::uint64_t mixed =
      (static_cast<std::uint64_t>(hash) ^ static_cast<std::uint64_t>(hash) >> 32) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(mixed >> 32);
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
  // The entries are put in order of a 32-bit hash by one counting pass of
  // its high bits into buckets of a few entries each; in a bucket each
  // entry is one 32-bit word, the hash's next bits above the entry's index,
  // which sort as they are. So a run of words that differ only in the index
  // is a run of equal hashes (29 bits of them, whatever the count), in scan
  // order. 4 bytes an entry for the hashes, 4 for the words and about half a
  // byte for the buckets, all given back before the groups are sorted.
  const std::size_t count = entries.size();
  const auto index_bits = static_cast<int>(std::bit_width(count));
  const int bucket_bits = std::max(index_bits - 3, 1);
  const auto bucket_of = [bucket_bits](std::uint32_t hash) { return hash >> (32 - bucket_bits); };
  const auto word_of = [index_bits, bucket_bits](std::uint32_t hash, std::size_t index) {
    const int hash_bits = 32 - index_bits;  // at most 32 - bucket_bits
    const std::uint32_t below_bucket = hash_bits <= 0 ? 0 : hash << bucket_bits >> (32 - hash_bits);
    return static_cast<std::uint32_t>((hash_bits <= 0 ? 0 : std::uint64_t{below_bucket} << index_bits) | index);
  };
  const std::uint32_t index_mask = index_bits >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << index_bits) - 1;
  std::vector<std::uint32_t> hashes(count);
  std::vector<std::uint32_t> bucket_ends((std::size_t{1} << bucket_bits) + 1);
  for (std::size_t i = 0; i < count; ++i) {
    file_entry& entry = entries[i];
    entry.duplicate = false;
    hashes[i] = short_hash(hash_of(entry.base_name()));
    ++bucket_ends[bucket_of(hashes[i]) + 1];
  }
  std::partial_sum(bucket_ends.begin(), bucket_ends.end(), bucket_ends.begin());
  std::vector<std::uint32_t> words(count);
  {
    std::vector<std::uint32_t>& next = bucket_ends;  // each bucket's next place, then its end
    for (std::size_t i = 0; i < count; ++i) words[next[bucket_of(hashes[i])]++] = word_of(hashes[i], i);
  }
  hashes = {};
  // Now bucket b ends at bucket_ends[b] and begins at bucket_ends[b - 1].
  std::vector<duplicate_group> groups;
  duplicate_group run;
  for (std::size_t b = 0, bucket_begin = 0; b + 1 < bucket_ends.size(); bucket_begin = bucket_ends[b++]) {
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(bucket_begin);
    const auto last = words.begin() + static_cast<std::ptrdiff_t>(bucket_ends[b]);
    if (last - first < 2) continue;
    if (last - first > 16) {
      std::sort(first, last);
    } else {
      for (auto k = first + 1; k < last; ++k) {
        for (auto j = k; j > first && *j < *(j - 1); --j) std::iter_swap(j, j - 1);
      }
    }
    for (auto begin = first; begin < last;) {
      auto end = begin + 1;
      while (end < last && (*end & ~index_mask) == (*begin & ~index_mask)) ++end;
      if (end - begin > 1) {
        // A run of equal hashes: in order by base name and extension, scan
        // order kept among equals; then number each run of equal base names
        // and keep those of two or more as groups.
        run.clear();
        for (auto k = begin; k < end; ++k) run.push_back(&entries[*k & index_mask]);
        if (run.size() <= 16) {
          // Usually a few formats of one book: sorted in place, stably.
          for (std::size_t k = 1; k < run.size(); ++k) {
            for (std::size_t j = k; j > 0 && sorts_before(run[j], run[j - 1]); --j) std::swap(run[j], run[j - 1]);
          }
        } else {
          std::stable_sort(run.begin(), run.end(), sorts_before);
        }
        for (std::size_t from = 0; from < run.size();) {
          std::size_t to = from + 1;
          while (to < run.size() && run[to]->base_name() == run[from]->base_name()) ++to;
          if (to - from > 1) {
            duplicate_group& group = groups.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(from),
                                                         run.begin() + static_cast<std::ptrdiff_t>(to));
            for (file_entry* member : group) member->duplicate = true;
          }
          from = to;
        }
      }
      begin = end;
    }
  }
  words = {};
  bucket_ends = {};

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
