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
// The two sources of a book combine so that either may match and either may
// part:
// - vetoes first, in this order: both have a valid ISBN and they differ;
//   the volumes, editions, extents or omnibus marks differ, a book's values
//   being those of both its sources together (第2卷 in the name and nothing
//   in the metadata is {2}; {2} and {} differ, so 三体 and 三体2 part); both
//   have authors (from either source) and none is shared;
// - then the same ISBN or ASIN: the same book when a title key of one equals
//   a title key of the other or one has no title key at all, else a
//   conflict (not the same, conflict set, veto titles_differ);
// - then the same title key, from either source of each: with an author in
//   common (same_title_and_author) or none on a side
//   (same_title_one_unknown);
// - else not the same (titles_differ). An empty key matches nothing.
verdict judge(const book_facts& a, const book_facts& b);

struct similar_set {
  similar_reason reason = similar_reason::same_title_and_author;  // the weakest reason among its pairs
  std::vector<std::size_t> members;                               // indices into the books given, ascending
};

// The sets of books that are the same book under other names. usual_set[i]
// is the usual set (by name or contents) that book i is in, or no_set: a
// book in a usual set brings its whole set along (all its members given in
// books), and a book joins a set only if it is the same book as every member
// of it: no chains. A usual set joins another book or set only when each of
// its members is the same book as each of theirs. Books already together in
// one usual set alone make no similar set. Deterministic: the same input
// gives the same sets in the same order (sorted by their members); books
// are taken in order, each one not yet placed starting a set that the
// others it matches join in order while they match every member. Conflicts
// (the same identifier, other titles) come as sets of their own, two books
// (or usual sets) each, with reason identifier_conflict; a book may be in a
// conflict and in a set as well. Only books that share a title key or an
// identifier are judged, so the time grows with the books, not their pairs;
// a key or identifier that more than 512 books or usual sets share is too
// common to tell books apart and joins none of them.
inline constexpr std::uint32_t no_set = 0xFFFFFFFFu;
std::vector<similar_set> find_similar_sets(std::span<const book_facts> books, std::span<const std::uint32_t> usual_set);

}  // namespace bookcull::books
