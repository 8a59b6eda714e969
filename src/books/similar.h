// Whether two books are the same book under other names, and the sets that
// such books make. Only facts: which books belong together and why; what is
// kept is decided by the keeper stage and, for these sets, by the person.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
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

// What the judgement needs of one book, compact, for every book of a run
// at once: each text (a title key, an author key, the values of a field) as
// a 64-bit hash, the identifiers too. 0 is "none" throughout. The
// texts themselves are read again for the few books that are listed.
struct book_key {
  std::uint64_t name_title = 0;      // the name's title key
  std::uint64_t metadata_title = 0;  // the metadata's title key
  std::uint64_t isbn13 = 0;          // the ISBN-13's hash
  std::uint64_t asin = 0;            // the ASIN's hash
  std::uint32_t first_author = 0;    // into book_keys' authors
  // 1 + index into book_keys' marks; 0 when it has none.
  std::uint32_t marks : 24 = 0;
  // The distinct author keys of both sources (at most 127: the rest could
  // only make it part from books that name only those).
  std::uint32_t author_count : 7 = 0;
  // It has marks, or authors, that cannot be numbered (more books had them
  // before it than `marks` or `first_author` can number): it is the same as
  // no other book.
  std::uint32_t marks_uncounted : 1 = 0;
};
static_assert(sizeof(book_key) == 40);

// The volume, edition, extent and omnibus values of a book's sources, each
// field's set of values hashed (0: no value).
struct book_marks {
  std::uint64_t volume = 0, edition = 0, extent = 0, omnibus = 0;
  friend bool operator==(const book_marks&, const book_marks&) = default;
};

// The keys of a run's books, by index, with the authors and the marks kept
// apart (most books have one author, and most no marks).
class book_keys {
 public:
  book_keys() = default;
  explicit book_keys(std::size_t count) : keys_(count) {}
  // The keys of these books, in order.
  explicit book_keys(std::span<const book_facts> books);

  std::size_t size() const { return keys_.size(); }
  void resize(std::size_t count) { keys_.resize(count); }
  // Makes book i's key from its facts, in any order of i.
  void set(std::size_t i, const book_facts& facts);
  const book_key& operator[](std::size_t i) const { return keys_[i]; }
  std::span<const std::uint64_t> authors_of(std::size_t i) const {
    const book_key& key = keys_[i];
    if (key.author_count == 0) return {};
    return {author_chunks_[key.first_author / kAuthorChunk].get() + key.first_author % kAuthorChunk, key.author_count};
  }
  book_marks marks_of(std::size_t i) const { return keys_[i].marks == 0 ? book_marks{} : marks_[keys_[i].marks - 1]; }
  static constexpr std::size_t kMostAuthors = 127;
  static constexpr std::size_t kMostMarked = (std::size_t{1} << 24) - 1;

 private:
  std::vector<book_key> keys_;
  // The authors' keys in chunks, each book's together in one, so that the
  // store grows a chunk at a time and is never copied whole.
  static constexpr std::size_t kAuthorChunk = 8192;
  std::vector<std::unique_ptr<std::uint64_t[]>> author_chunks_;
  std::size_t authors_used_ = 0;  // places taken, the ends of chunks skipped included
  std::vector<book_marks> marks_;
};

// The hash of a text for the keys: never 0, which is "none".
std::uint64_t key_hash(std::string_view text);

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
// The same, of books a and b of `keys`.
verdict judge(const book_keys& keys, std::size_t a, std::size_t b);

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
std::vector<similar_set> find_similar_sets(const book_keys& books, std::span<const std::uint32_t> usual_set);
std::vector<similar_set> find_similar_sets(std::span<const book_facts> books, std::span<const std::uint32_t> usual_set);

}  // namespace bookcull::books
