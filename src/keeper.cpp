#include "keeper.h"

#include <algorithm>

#include "text.h"

namespace bookcull {

const format_table epub_first_formats = {{
    {"epub", "EPUB"},
    {"mobi", "MOBI"},
    {"azw3", "AZW3"},
    {"pdf", "PDF"},
    {"doc", "DOC"},
    {"chm", "CHM"},
    {"html", "HTML"},
    {"txt", "TXT"},
}};

const format_table mobi_first_formats = {{
    {"mobi", "MOBI"},
    {"epub", "EPUB"},
    {"azw3", "AZW3"},
    {"pdf", "PDF"},
    {"doc", "DOC"},
    {"chm", "CHM"},
    {"html", "HTML"},
    {"txt", "TXT"},
}};

std::size_t format_rank(std::string_view extension, const format_table& table) {
  for (std::size_t rank = 0; rank < table.size(); ++rank) {
    if (extension.find(table[rank].lower) != std::string_view::npos ||
        extension.find(table[rank].upper) != std::string_view::npos) {
      return rank;
    }
  }
  return table.size();
}

bool same_format(std::string_view a, std::string_view b, const format_table& table) {
  const std::size_t rank = format_rank(a, table);
  if (rank != format_rank(b, table)) return false;
  if (rank < table.size()) return true;
  return same_ignoring_ascii_case(a, b);
}

file_entry* take_keeper(duplicate_group& group, const format_table& formats) {
  // The best-ranked format that any entry has wins, and among the entries
  // with it the first: that is the first entry of the lowest rank.
  auto chosen = group.begin();
  std::size_t best = formats.size();
  for (auto it = group.begin(); it != group.end() && best > 0; ++it) {
    if (const std::size_t rank = format_rank((*it)->extension(), formats); rank < best) {
      best = rank;
      chosen = it;
    }
  }
  file_entry* keeper = *chosen;
  group.erase(chosen);
  return keeper;
}

file_entry* take_keeper(duplicate_group& group, const format_table& formats, const library& files) {
  const auto outside = std::stable_partition(
      group.begin(), group.end(), [&files](const file_entry* member) { return in_kept_library(files, *member); });
  if (outside == group.begin()) return take_keeper(group, formats);
  duplicate_group kept(group.begin(), outside);
  group.erase(group.begin(), outside);
  return take_keeper(kept, formats);
}

removal_plan plan_by_names(std::vector<duplicate_group> groups, const format_table& formats, const library& files) {
  removal_plan plan{.files = &files};
  plan.sets.reserve(groups.size());
  for (duplicate_group& group : groups) {
    set_plan& set = plan.sets.emplace_back();
    set.keeper.entry = take_keeper(group, formats, files);
    set.goes.reserve(group.size());
    for (const file_entry* member : group) set.goes.push_back({member});
  }
  return plan;
}

}  // namespace bookcull
