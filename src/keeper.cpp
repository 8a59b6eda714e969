#include "keeper.h"

#include <algorithm>

namespace bookcull {

const format_table format_hj_epub_first = {{
    {"epub", "EPUB"},
    {"mobi", "MOBI"},
    {"azw3", "AZW3"},
    {"pdf", "PDF"},
    {"doc", "DOC"},
    {"chm", "CHM"},
    {"html", "HTML"},
    {"txt", "TXT"},
}};

const format_table format_hj_mobi_first = {{
    {"mobi", "MOBI"},
    {"epub", "EPUB"},
    {"azw3", "AZW3"},
    {"pdf", "PDF"},
    {"doc", "DOC"},
    {"chm", "CHM"},
    {"html", "HTML"},
    {"txt", "TXT"},
}};

file_entry* take_keeper(dup_group& group, const format_table& format_hj) {
  auto chosen = group.begin();
  for (const format_row& row : format_hj) {
    const auto match = std::find_if(group.begin(), group.end(), [&](const file_entry* entry) {
      return entry->hj.find(row.lower) != std::string::npos ||
             entry->hj.find(row.upper) != std::string::npos;
    });
    if (match != group.end()) {
      chosen = match;
      break;
    }
  }
  file_entry* keeper = *chosen;
  group.erase(chosen);
  return keeper;
}

}  // namespace bookcull
