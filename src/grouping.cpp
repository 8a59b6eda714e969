#include "grouping.h"

#include <algorithm>

namespace bookcull {

std::vector<dup_group> group_duplicates(std::vector<file_entry>& sort_list) {
  std::vector<file_entry*> sorted;
  sorted.reserve(sort_list.size());
  for (file_entry& entry : sort_list) sorted.push_back(&entry);
  // std::string compares as unsigned bytes, which for UTF-8 is code point order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const file_entry* a, const file_entry* b) {
    if (const int by_name = a->name_nohj.compare(b->name_nohj); by_name != 0) return by_name < 0;
    return a->hj < b->hj;
  });

  // Number: position within each run of equal base names.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const bool continues = i > 0 && sorted[i]->name_nohj == sorted[i - 1]->name_nohj;
    sorted[i]->num = continues ? sorted[i - 1]->num + 1 : 1;
  }
  // Mark: every member of a run of two or more is a duplicate.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    sorted[i]->repeat = false;
    if (i > 0 && sorted[i]->num == sorted[i - 1]->num + 1) {
      sorted[i]->repeat = true;
      sorted[i - 1]->repeat = true;
    }
  }
  // Drop the singles.
  std::erase_if(sorted, [](const file_entry* entry) { return !entry->repeat; });

  // Cut between runs.
  std::vector<dup_group> groups;
  dup_group current;
  for (file_entry* entry : sorted) {
    if (!current.empty() && entry->num != current.back()->num + 1) {
      groups.push_back(std::move(current));
      current.clear();
    }
    current.push_back(entry);
  }
  groups.push_back(std::move(current));
  return groups;
}

}  // namespace bookcull
