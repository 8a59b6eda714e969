#include "keeper.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "content.h"
#include "util/text.h"

namespace bookcull {
namespace {

// What a copy's name gets at the end of its base name: `before`, a number
// from 1 to 999 when `numbered`, and `after`.
struct copy_mark {
  std::string_view before;
  bool numbered;
  std::string_view after;
};

constexpr copy_mark kCopyMarks[] = {
    {" (", true, ")"},         // Book (1)
    {"(", true, ")"},          // Book(1)
    {"（", true, "）"},        // Book（1）
    {" - 副本", false, ""},    // Book - 副本
    {" - 副本 (", true, ")"},  // Book - 副本 (2)
    {" - 复制", false, ""},    // Book - 复制
    {" - Copy", false, ""},    // Book - Copy
    {" - Copy (", true, ")"},  // Book - Copy (2)
    {" copy", false, ""},      // Book copy
    {" copy ", true, ""},      // Book copy 2
    {" (copy)", false, ""},    // Book (copy)
    {"的副本", false, ""},     // Book的副本
};

bool ends_in_mark(std::string_view name, const copy_mark& mark) {
  if (!name.ends_with(mark.after)) return false;
  name.remove_suffix(mark.after.size());
  if (mark.numbered) {
    std::size_t digits = 0;
    while (digits < 4 && digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9') {
      ++digits;
    }
    if (digits == 0 || digits > 3 || name[name.size() - digits] == '0') return false;
    name.remove_suffix(digits);
  }
  return name.size() > mark.before.size() && name.ends_with(mark.before);
}

}  // namespace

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

bool has_copy_mark(std::string_view base_name) {
  return std::any_of(std::begin(kCopyMarks), std::end(kCopyMarks),
                     [base_name](const copy_mark& mark) { return ends_in_mark(base_name, mark); });
}

file_entry* take_content_keeper(duplicate_group& group, const format_table& formats) {
  // The usual choice over the members without a copy mark first: among
  // those of the best format, the first unmarked one is first.
  duplicate_group unmarked_first(group);
  std::stable_partition(unmarked_first.begin(), unmarked_first.end(),
                        [](const file_entry* entry) { return !has_copy_mark(entry->base_name()); });
  file_entry* keeper = take_keeper(unmarked_first, formats);
  group.erase(std::find(group.begin(), group.end(), keeper));
  return keeper;
}

namespace {

// Whether two entries lead to files with the same bytes: yes, no, or not
// known (one could not be looked at or read).
enum class sameness { same, different, unknown };

sameness same_bytes(const library& files, const content_result& found, const file_entry& a, const file_entry& b) {
  const std::uint32_t fa = found.file_of[static_cast<std::size_t>(&a - files.entries.data())];
  const std::uint32_t fb = found.file_of[static_cast<std::size_t>(&b - files.entries.data())];
  if (fa == kNoFile || fb == kNoFile) return sameness::unknown;
  if (fa == fb) return sameness::same;
  const compared_file& x = found.files[fa];
  const compared_file& y = found.files[fb];
  if (x.size != y.size) return sameness::different;
  if (x.size == 0) return sameness::same;
  if (x.twins != kNoFile && x.twins == y.twins) return sameness::same;
  if (x.offline || y.offline || x.unreadable || y.unreadable) return sameness::unknown;
  return sameness::different;
}

// Whether `goes` may go while `keeper` stays: it is the same file, or a twin
// (the same bytes, more than none), or a sibling by name in another format
// or with the same bytes.
bool lets_go(const library& files, const content_result& found, const format_table& formats, const file_entry& keeper,
             const file_entry& goes) {
  const sameness verdict = same_bytes(files, found, keeper, goes);
  if (keeper.base_name() == goes.base_name()) {
    return verdict == sameness::same || !same_format(keeper.extension(), goes.extension(), formats);
  }
  if (verdict != sameness::same) return false;
  // Empty files hold the same bytes, but are no copies of each other.
  const std::uint32_t f = found.file_of[static_cast<std::size_t>(&goes - files.entries.data())];
  return found.files[f].size > 0 || f == found.file_of[static_cast<std::size_t>(&keeper - files.entries.data())];
}

}  // namespace

removal_plan choose_content_keepers(std::vector<duplicate_group> groups, library& files, const format_table& formats,
                                    const content_result& found) {
  removal_plan plan{.files = &files};
  // What the comparison saw of `entry`, when it could look at it.
  const auto looked_at = [&](const file_entry* entry) {
    planned_file planned{entry};
    const std::uint32_t f = found.file_of[static_cast<std::size_t>(entry - files.entries.data())];
    if (f == kNoFile) return planned;
    const compared_file& file = found.files[f];
    planned.first = first_look{file_state{file.id, file.size, file.modified}, file.read};
    return planned;
  };
  // One keeper of a joined group, with what goes with it and what stays
  // beside it.
  struct chosen {
    file_entry* keeper;
    duplicate_group goes;
    std::vector<kept_member> beside;
    bool stays_beside = false;  // beside an earlier keeper
  };
  std::vector<chosen> choice;
  for (duplicate_group& joined : groups) {
    choice.clear();
    duplicate_group left;
    duplicate_group kept_members;
    for (file_entry* member : joined) (in_kept_library(files, *member) ? kept_members : left).push_back(member);
    while (!kept_members.empty() || !left.empty()) {
      const bool kept = !kept_members.empty();
      chosen& next = choice.emplace_back(
          chosen{kept ? take_keeper(kept_members, formats) : take_content_keeper(left, formats), {}, {}});
      const file_entry& keeper = *next.keeper;
      std::erase_if(left, [&](file_entry* member) {
        if (!lets_go(files, found, formats, keeper, *member)) return false;
        next.goes.push_back(member);
        return true;
      });
      if (kept) continue;
      // Of an earlier keeper's name and format, but not its bytes: it stays
      // beside the first such.
      for (chosen& earlier : choice) {
        if (&earlier == &next) break;
        if (earlier.keeper->base_name() == keeper.base_name() &&
            same_format(earlier.keeper->extension(), keeper.extension(), formats)) {
          earlier.beside.push_back(
              {next.keeper, same_bytes(files, found, *earlier.keeper, keeper) == sameness::different});
          next.stays_beside = true;
          break;
        }
      }
    }
    const auto makes_a_group = [](const chosen& c) { return !c.goes.empty() || !c.beside.empty(); };
    for (chosen& c : choice) {
      if (!makes_a_group(c)) {
        // Alone now: what it is, when a link, stays as any link that stays.
        if (!c.stays_beside) c.keeper->duplicate = false;
        continue;
      }
      for (kept_member& member : c.beside) {
        member.keeps_a_group = std::any_of(choice.begin(), choice.end(), [&](const chosen& other) {
          return other.keeper == member.entry && makes_a_group(other);
        });
      }
      set_plan& set = plan.sets.emplace_back();
      set.keeper = looked_at(c.keeper);
      set.goes.reserve(c.goes.size());
      for (const file_entry* member : c.goes) set.goes.push_back(looked_at(member));
      set.beside = std::move(c.beside);
    }
  }
  return plan;
}

const file_entry* format_keeper(const std::vector<const file_entry*>& members, const format_table& formats,
                                const library& files) {
  duplicate_group group;
  for (const file_entry* member : members) group.push_back(const_cast<file_entry*>(member));
  return take_keeper(group, formats, files);
}

set_plan plan_chosen(std::vector<const file_entry*> kept, const std::vector<const file_entry*>& going,
                     const format_table& formats, const library& files) {
  for (const file_entry* member : going) {
    if (in_kept_library(files, *member)) kept.push_back(member);
  }
  set_plan set;
  const file_entry* keeper = format_keeper(kept, formats, files);
  set.keeper.entry = keeper;
  for (const file_entry* member : kept) {
    if (member != keeper) set.beside.push_back({member});
  }
  for (const file_entry* member : going) {
    if (!in_kept_library(files, *member)) set.goes.push_back({member});
  }
  return set;
}

removal_plan plan_keepers(std::vector<duplicate_group> groups, library& files, const format_table& formats,
                          const match_facts& facts) {
  if (facts.contents != nullptr) return choose_content_keepers(std::move(groups), files, formats, *facts.contents);
  return plan_by_names(std::move(groups), formats, files);
}

}  // namespace bookcull
