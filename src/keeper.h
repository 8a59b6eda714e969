// Choosing the one file of each group that survives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plan.h"
#include "records.h"

namespace bookcull {

struct content_result;

// One format: the lower- and upper-case form of its extension.
struct format_row {
  std::string_view lower;
  std::string_view upper;
};

// Formats in order of preference. Each build uses one of these.
using format_table = std::array<format_row, 8>;
extern const format_table epub_first_formats;
extern const format_table mobi_first_formats;

// The place in `table` of the best format whose lower- or upper-case token
// `extension` contains ("docx" is a doc, "xhtml" an html), or the table's
// size when it contains none.
std::size_t format_rank(std::string_view extension, const format_table& table);

// Whether two extensions are one format: the same row of `table` by
// format_rank() ("doc" and "docx", "epub" and "kepub"), or, when neither
// matches a row, equal but for ASCII case ("jpg" and "JPG"). Every
// comparison of formats goes through this.
bool same_format(std::string_view a, std::string_view b, const format_table& table);

// Takes the keeper out of `group` and returns it: the first entry whose
// extension contains the best-ranked format's token, or the first entry when
// no format of the table matches. `group` must not be empty.
file_entry* take_keeper(duplicate_group& group, const format_table& formats);

// The same with kept libraries: when members of `group` lie in one (as
// `files` says), they all stay, and the keeper is the best of them by the
// rule above; they are all taken out, and every member outside goes. A
// group with no such member is decided as above. `group` may be left empty.
file_entry* take_keeper(duplicate_group& group, const format_table& formats, const library& files);

// The plan of a run that matches by name: a set for every group of `groups`
// (of `files`), in their order, its keeper taken by take_keeper() with the
// kept libraries, every other member to go in its order.
removal_plan plan_by_names(std::vector<duplicate_group> groups, const format_table& formats, const library& files);

// Whether `base_name` ends in a mark that a copy's name gets ("Book (1)",
// "Book - Copy", "Book - 副本 (2)", "Book的副本"), with something before it.
bool has_copy_mark(std::string_view base_name);

// take_keeper(), but where several members are in the best format, one
// without a copy mark wins over those with one, whatever their order.
file_entry* take_content_keeper(duplicate_group& group, const format_table& formats);

// The keepers, and the files each one lets go, over the groups joined
// through contents. A file goes only for a file that stays and is its twin
// (the same bytes, more than none) or its sibling (the same base name) in
// another format (same_format()) or with the same bytes; never through a
// chain of other files. So, over each joined group: the best member left
// becomes a keeper (every member in a kept library first, the best of them
// first; then take_content_keeper()'s choice), and every member left that
// it lets go goes with it; again over what is left. Each keeper with what
// goes with it becomes a group of its own, in the order the keepers were
// chosen, the joined groups in their order: a set of the plan returned.
// A keeper of the base name and format of an earlier one (whose bytes it
// does not have) also stays beside that one. A keeper that lets nothing go
// and has nothing beside it makes no set and is no duplicate any more.
// Every member is held to what the comparison saw of it, `found`.
removal_plan choose_content_keepers(std::vector<duplicate_group> groups, library& files, const format_table& formats,
                                    const content_result& found);

// The member of a set of books that seem one (--similar) that the format
// table would keep, as take_keeper() with the kept libraries picks it; for
// the person to see, who decides. `members` must not be empty.
const file_entry* format_keeper(const std::vector<const file_entry*>& members, const format_table& formats,
                                const library& files);

// The set of the plan for a choice the person made over books that seem one
// (--similar): `kept` (not empty) all stay, the best of them by
// take_keeper() as the keeper and the others beside it, and `going` go in
// their order. What lies in a kept library is taken out of `going` and
// stays beside the keeper too.
set_plan plan_chosen(std::vector<const file_entry*> kept, const std::vector<const file_entry*>& going,
                     const format_table& formats, const library& files);

// What the matchers that ran found beyond shared base names, for the
// keeper stage: nothing for a matcher that did not run.
struct match_facts {
  const content_result* contents = nullptr;  // contents compared (-c)
};

// The keeper stage: the plan of `groups` (of `files`), by the rule of the
// matchers that ran: choose_content_keepers() when contents were compared,
// plan_by_names() otherwise.
removal_plan plan_keepers(std::vector<duplicate_group> groups, library& files, const format_table& formats,
                          const match_facts& facts);

}  // namespace bookcull
