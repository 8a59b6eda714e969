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

}  // namespace bookcull
