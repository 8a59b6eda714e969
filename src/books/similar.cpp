#include "books/similar.h"

#include <xxhash.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <string>
#include <string_view>
#include <utility>

namespace bookcull::books {

namespace {

// A book's sources: its name always, its metadata when sane.
template <typename Visit>
void for_each_source(const book_facts& book, Visit visit) {
  visit(book.from_name);
  if (book.from_metadata) visit(*book.from_metadata);
}

// The values a book's sources give one field, each once, hashed as a set:
// a book whose name says 第2卷 and whose metadata says nothing has {"2"}.
std::uint64_t field_values(const book_facts& book, std::string title_facts::*field) {
  std::vector<std::string_view> values;
  for_each_source(book, [&](const title_facts& facts) {
    const std::string& value = facts.*field;
    if (!value.empty()) values.push_back(value);
  });
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::string joined;
  for (const std::string_view value : values) {
    joined += std::to_string(value.size());
    joined += ':';
    joined += value;
  }
  return key_hash(joined);
}

bool share_any(std::span<const std::uint64_t> one, std::span<const std::uint64_t> other) {
  // Both sorted.
  auto a = one.begin();
  auto b = other.begin();
  while (a != one.end() && b != other.end()) {
    if (*a == *b) return true;
    if (*a < *b) {
      ++a;
    } else {
      ++b;
    }
  }
  return false;
}

bool share_title(const book_key& a, const book_key& b) {
  for (const std::uint64_t one : {a.name_title, a.metadata_title}) {
    if (one != 0 && (one == b.name_title || one == b.metadata_title)) return true;
  }
  return false;
}

bool has_title(const book_key& book) { return book.name_title != 0 || book.metadata_title != 0; }

verdict not_same(similar_veto veto) { return verdict{.same = false, .veto = veto}; }

}  // namespace

std::uint64_t key_hash(std::string_view text) {
  const std::uint64_t hash = XXH3_64bits(text.data(), text.size());
  return hash == 0 ? 1 : hash;
}

book_keys::book_keys(std::span<const book_facts> books) : keys_(books.size()) {
  for (std::size_t i = 0; i < books.size(); ++i) set(i, books[i]);
}

void book_keys::set(std::size_t i, const book_facts& facts) {
  book_key& key = keys_[i];
  key = book_key{};
  key.name_title = facts.from_name.title_key.empty() ? 0 : key_hash(facts.from_name.title_key);
  if (facts.from_metadata && !facts.from_metadata->title_key.empty()) {
    key.metadata_title = key_hash(facts.from_metadata->title_key);
  }
  if (!facts.identifiers.isbn13.empty()) key.isbn13 = key_hash(facts.identifiers.isbn13);
  if (!facts.identifiers.asin.empty()) key.asin = key_hash(facts.identifiers.asin);
  std::vector<std::uint64_t> authors;
  for_each_source(facts, [&](const title_facts& source) {
    for (const std::string& author : source.author_keys) {
      if (!author.empty()) authors.push_back(key_hash(author));
    }
  });
  std::sort(authors.begin(), authors.end());
  authors.erase(std::unique(authors.begin(), authors.end()), authors.end());
  if (authors.size() > kMostAuthors) authors.resize(kMostAuthors);
  if (authors_used_ + authors.size() + kAuthorChunk > UINT32_MAX) {
    // Past what first_author can place (some billions of authors): the book
    // is kept apart rather than judged without its authors.
    key.marks_uncounted = 1;
  } else if (!authors.empty()) {
    if (authors_used_ % kAuthorChunk + authors.size() > kAuthorChunk) {
      authors_used_ += kAuthorChunk - authors_used_ % kAuthorChunk;  // to the next chunk
    }
    if (authors_used_ / kAuthorChunk == author_chunks_.size()) {
      author_chunks_.push_back(std::make_unique<std::uint64_t[]>(kAuthorChunk));
    }
    std::copy(authors.begin(), authors.end(),
              author_chunks_[authors_used_ / kAuthorChunk].get() + authors_used_ % kAuthorChunk);
    key.first_author = static_cast<std::uint32_t>(authors_used_);
    key.author_count = static_cast<std::uint32_t>(authors.size()) & kMostAuthors;
    authors_used_ += authors.size();
  }
  const book_marks marks{.volume = field_values(facts, &title_facts::volume),
                         .edition = field_values(facts, &title_facts::edition),
                         .extent = field_values(facts, &title_facts::extent),
                         .omnibus = field_values(facts, &title_facts::omnibus)};
  if (marks != book_marks{}) {
    if (marks_.size() < kMostMarked) {
      marks_.push_back(marks);
      key.marks = static_cast<std::uint32_t>(marks_.size()) & kMostMarked;
    } else {
      key.marks_uncounted = 1;
    }
  }
}

verdict judge(const book_facts& a, const book_facts& b) {
  book_keys both(2);
  both.set(0, a);
  both.set(1, b);
  return judge(both, 0, 1);
}

verdict judge(const book_keys& keys, std::size_t one, std::size_t other) {
  const book_key& a = keys[one];
  const book_key& b = keys[other];
  if (a.isbn13 != 0 && b.isbn13 != 0 && a.isbn13 != b.isbn13) return not_same(similar_veto::identifiers_differ);
  if (a.marks_uncounted || b.marks_uncounted) return not_same(similar_veto::volume_differs);
  if (a.marks != 0 || b.marks != 0) {
    const book_marks marks_a = keys.marks_of(one);
    const book_marks marks_b = keys.marks_of(other);
    if (marks_a.volume != marks_b.volume) return not_same(similar_veto::volume_differs);
    if (marks_a.edition != marks_b.edition) return not_same(similar_veto::edition_differs);
    if (marks_a.extent != marks_b.extent) return not_same(similar_veto::extent_differs);
    if (marks_a.omnibus != marks_b.omnibus) return not_same(similar_veto::omnibus_differs);
  }
  const bool both_have_authors = a.author_count != 0 && b.author_count != 0;
  if (both_have_authors && !share_any(keys.authors_of(one), keys.authors_of(other))) {
    return not_same(similar_veto::authors_differ);
  }

  const bool same_identifier = (a.isbn13 != 0 && a.isbn13 == b.isbn13) || (a.asin != 0 && a.asin == b.asin);
  const bool titles_agree = share_title(a, b);
  if (same_identifier) {
    if (titles_agree || !has_title(a) || !has_title(b)) {
      return verdict{.same = true, .reason = similar_reason::same_identifier};
    }
    return verdict{.same = false,
                   .reason = similar_reason::identifier_conflict,
                   .veto = similar_veto::titles_differ,
                   .conflict = true};
  }
  if (!titles_agree) return not_same(similar_veto::titles_differ);
  return verdict{
      .same = true,
      .reason = both_have_authors ? similar_reason::same_title_and_author : similar_reason::same_title_one_unknown};
}

namespace {

// A title key or identifier that more books (or usual sets) than this share
// is too common to tell books apart ("目录", a shop's numbering gone
// wrong): its books are not judged pair by pair for it, which bounds the
// judgements to this many per book.
constexpr std::size_t most_units_per_key = 512;

// The books that travel together: a usual set's members, or one book. A
// unit is named by its first book, so that a book in no usual set costs
// nothing here: only the usual sets' members are listed.
class unit_list {
 public:
  unit_list(std::size_t book_count, std::span<const std::uint32_t> usual_set) : usual_set_(usual_set) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> in_sets;  // (usual set, book)
    for (std::uint32_t book = 0; book < book_count && book < usual_set.size(); ++book) {
      if (usual_set[book] != no_set) in_sets.emplace_back(usual_set[book], book);
    }
    std::sort(in_sets.begin(), in_sets.end());
    for (std::size_t at = 0; at < in_sets.size(); ++at) {
      if (at == 0 || in_sets[at].first != in_sets[at - 1].first) sets_.push_back({in_sets[at].first, members_.size()});
      members_.push_back(in_sets[at].second);
    }
    sets_.push_back({no_set, members_.size()});
  }

  std::uint32_t unit_of(std::uint32_t book) const {
    if (book >= usual_set_.size() || usual_set_[book] == no_set) return book;
    return members_[set_place(usual_set_[book])->first_member];
  }

  // The books of `unit`, ascending.
  std::span<const std::uint32_t> members_of(const std::uint32_t& unit) const {
    if (unit >= usual_set_.size() || usual_set_[unit] == no_set) return {&unit, 1};
    const auto place = set_place(usual_set_[unit]);
    return std::span<const std::uint32_t>(members_).subspan(place->first_member,
                                                            (place + 1)->first_member - place->first_member);
  }

 private:
  struct set_entry {
    std::uint32_t set;
    std::size_t first_member;
  };
  std::vector<set_entry>::const_iterator set_place(std::uint32_t set) const {
    return std::lower_bound(sets_.begin(), sets_.end() - 1, set,
                            [](const set_entry& entry, std::uint32_t wanted) { return entry.set < wanted; });
  }

  std::span<const std::uint32_t> usual_set_;
  std::vector<set_entry> sets_;  // sorted by set, with one past the last
  std::vector<std::uint32_t> members_;
};

// Units that share a title key or an identifier, each pair once, (lower,
// higher) ascending: only these are judged. The keys are found by sorting
// 4-byte references to them (a book and which of its keys), not copies.
std::vector<std::pair<std::uint32_t, std::uint32_t>> candidate_pairs(const book_keys& books, const unit_list& units) {
  enum : std::uint32_t { name_title, metadata_title, isbn, asin, kinds };
  const auto key_of = [&books](std::uint32_t reference) -> std::uint64_t {
    const book_key& key = books[reference / kinds];
    switch (reference % kinds) {
      case name_title: return key.name_title;
      case metadata_title: return key.metadata_title;
      case isbn: return key.isbn13;
      default: return key.asin;
    }
  };
  // A title key is one kind whichever source it came from; an ISBN or an
  // ASIN is a kind of its own.
  const auto kind_of = [](std::uint32_t reference) {
    const std::uint32_t kind = reference % kinds;
    return kind == metadata_title ? name_title : kind;
  };
  std::vector<std::uint32_t> references;
  for (std::uint32_t book = 0; book < books.size(); ++book) {
    for (std::uint32_t kind = 0; kind < kinds; ++kind) {
      if (key_of(book * kinds + kind) != 0) references.push_back(book * kinds + kind);
    }
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t key_a = key_of(a), key_b = key_of(b);
    if (key_a != key_b) return key_a < key_b;
    if (kind_of(a) != kind_of(b)) return kind_of(a) < kind_of(b);
    return units.unit_of(a / kinds) < units.unit_of(b / kinds);
  };
  std::sort(references.begin(), references.end(), before);
  const auto same_key = [&](std::uint32_t a, std::uint32_t b) {
    return key_of(a) == key_of(b) && kind_of(a) == kind_of(b);
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> sharing;  // the units of one key, each once
  for (std::size_t start = 0; start < references.size();) {
    std::size_t end = start + 1;
    while (end < references.size() && same_key(references[end], references[start])) ++end;
    sharing.clear();
    for (std::size_t i = start; i < end; ++i) {
      const std::uint32_t unit = units.unit_of(references[i] / kinds);
      if (sharing.empty() || sharing.back() != unit) sharing.push_back(unit);
    }
    start = end;
    if (sharing.size() > most_units_per_key) continue;
    for (std::size_t i = 0; i < sharing.size(); ++i) {
      for (std::size_t j = i + 1; j < sharing.size(); ++j) pairs.emplace_back(sharing[i], sharing[j]);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

struct unit_verdict {
  bool same = true;
  bool conflict = false;
  similar_reason reason = similar_reason::same_identifier;
};

// Two units are the same book when every book of one is the same book as
// every book of the other.
unit_verdict judge_units(const book_keys& books, const unit_list& units, std::uint32_t one, std::uint32_t other) {
  unit_verdict result;
  for (std::uint32_t a : units.members_of(one)) {
    for (std::uint32_t b : units.members_of(other)) {
      const verdict pair = judge(books, a, b);
      result.conflict = result.conflict || pair.conflict;
      if (!pair.same) {
        result.same = false;
      } else {
        result.reason = std::max(result.reason, pair.reason);
      }
    }
  }
  return result;
}

// A same-book edge between two units, kept once each way in one sorted
// table, so that a unit with none costs nothing.
struct edge {
  std::uint32_t from;
  std::uint32_t to;
  similar_reason reason;
  friend bool operator<(const edge& a, const edge& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); }
};

std::vector<std::uint32_t> books_of(const unit_list& units, std::span<const std::uint32_t> chosen) {
  std::vector<std::uint32_t> books;
  for (const std::uint32_t& unit : chosen) {
    const auto members = units.members_of(unit);
    books.insert(books.end(), members.begin(), members.end());
  }
  std::sort(books.begin(), books.end());
  return books;
}

}  // namespace

std::vector<similar_set> find_similar_sets(const book_keys& books, std::span<const std::uint32_t> usual_set) {
  const unit_list units(books.size(), usual_set);

  // The same-book edges between units, both ways; and the pairs in conflict.
  std::vector<edge> edges;
  std::vector<similar_set> sets;
  for (const auto& [one, other] : candidate_pairs(books, units)) {
    const unit_verdict found = judge_units(books, units, one, other);
    if (found.same) {
      edges.push_back({one, other, found.reason});
      edges.push_back({other, one, found.reason});
    }
    if (found.conflict) {
      const std::uint32_t pair[] = {one, other};
      std::vector<std::uint32_t> members = books_of(units, pair);
      sets.push_back({.reason = similar_reason::identifier_conflict,
                      .members = std::vector<std::size_t>(members.begin(), members.end())});
    }
  }
  std::sort(edges.begin(), edges.end());
  const auto edges_of = [&](std::uint32_t unit) {
    const auto first = std::lower_bound(edges.begin(), edges.end(), edge{unit, 0, {}});
    const auto last = std::lower_bound(first, edges.end(), edge{unit + 1, 0, {}});
    return std::span<const edge>(first, last);
  };
  const auto edge_between = [&](std::uint32_t one, std::uint32_t other) -> const edge* {
    const auto found = std::lower_bound(edges.begin(), edges.end(), edge{one, other, {}});
    return found != edges.end() && found->from == one && found->to == other ? &*found : nullptr;
  };

  // Units in order of their first book; each unplaced one starts a set, and
  // its neighbours join in order when each is the same book as every member
  // so far.
  std::vector<bool> placed(books.size(), false);
  for (std::size_t at = 0; at < edges.size();) {
    const std::uint32_t start = edges[at].from;
    const std::span<const edge> neighbours = edges_of(start);
    at += neighbours.size();
    if (placed[start]) continue;
    std::vector<std::uint32_t> chosen{start};
    similar_reason reason = similar_reason::same_identifier;
    for (const edge& candidate : neighbours) {
      if (placed[candidate.to]) continue;
      similar_reason joined = candidate.reason;
      bool with_every_member = true;
      for (std::size_t i = 1; i < chosen.size() && with_every_member; ++i) {
        const edge* between = edge_between(candidate.to, chosen[i]);
        if (between == nullptr) {
          with_every_member = false;
        } else {
          joined = std::max(joined, between->reason);
        }
      }
      if (!with_every_member) continue;
      chosen.push_back(candidate.to);
      reason = std::max(reason, joined);
    }
    if (chosen.size() < 2) continue;
    for (std::uint32_t unit : chosen) placed[unit] = true;
    std::vector<std::uint32_t> members = books_of(units, chosen);
    sets.push_back({.reason = reason, .members = std::vector<std::size_t>(members.begin(), members.end())});
  }

  std::sort(sets.begin(), sets.end(), [](const similar_set& a, const similar_set& b) {
    return std::tie(a.members, a.reason) < std::tie(b.members, b.reason);
  });
  return sets;
}

std::vector<similar_set> find_similar_sets(std::span<const book_facts> books,
                                           std::span<const std::uint32_t> usual_set) {
  return find_similar_sets(book_keys(books), usual_set);
}

}  // namespace bookcull::books
