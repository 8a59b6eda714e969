// Whether two books are the same book under other names, and the sets that
// such books make. Only facts: which books belong together and why; what is
// kept is decided by the keeper stage and, for these sets, by the person.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "books/book_facts.h"

namespace bookcull::books {

enum class similar_reason : std::uint8_t {
  same_identifier,         // the same valid ISBN or ASIN, titles agree
  same_title_and_author,   // the same title key, an author in common
  same_title_one_unknown,  // the same title key, authors unknown on a side (weaker)
  identifier_conflict,     // the same ISBN or ASIN but other titles: shown, not matched
};

enum class similar_veto : std::uint8_t {
  none,
  volume_differs,
  identifiers_differ,
  authors_differ,
  edition_differs,
  extent_differs,
  omnibus_differs,
  titles_differ,
};

struct verdict {
  bool same = false;
  similar_reason reason = similar_reason::same_title_and_author;  // when same, or a conflict
  similar_veto veto = similar_veto::none;                         // when not same
  bool conflict = false;                                          // identifier_conflict
};

// Two books, each with its facts from its name and, if sane, its metadata.
verdict judge(const book_facts& a, const book_facts& b);

struct similar_set {
  similar_reason reason = similar_reason::same_title_and_author;  // the weakest reason among its pairs
  std::vector<std::size_t> members;                               // indices into the books given, ascending
};

// The sets of books that are the same book under other names. usual_set[i]
// is the usual set (by name or contents) that book i is in, or no_set: a
// book in a usual set brings its whole set along (all its members given in
// books), and a book joins a set only if it is the same book as every member
// of it: no chains. Books already together in one usual set alone make no
// similar set. Deterministic: the same input gives the same sets in the same
// order. Conflicts (the same identifier, other titles) come as sets of their
// own with reason identifier_conflict.
inline constexpr std::uint32_t no_set = 0xFFFFFFFFu;
std::vector<similar_set> find_similar_sets(std::span<const book_facts> books, std::span<const std::uint32_t> usual_set);

}  // namespace bookcull::books
