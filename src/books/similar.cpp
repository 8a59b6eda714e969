#include "books/similar.h"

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

bool has_title(const book_facts& book) {
  bool found = false;
  for_each_source(book, [&](const title_facts& facts) { found = found || !facts.title_key.empty(); });
  return found;
}

bool share_title(const book_facts& a, const book_facts& b) {
  bool shared = false;
  for_each_source(a, [&](const title_facts& one) {
    if (one.title_key.empty()) return;
    for_each_source(b, [&](const title_facts& other) { shared = shared || one.title_key == other.title_key; });
  });
  return shared;
}

// The values a book's sources give one field, each once, sorted: a book
// whose name says 第2卷 and whose metadata says nothing has {"2"}.
std::vector<std::string_view> field_values(const book_facts& book, std::string title_facts::*field) {
  std::vector<std::string_view> values;
  for_each_source(book, [&](const title_facts& facts) {
    const std::string& value = facts.*field;
    if (!value.empty()) values.push_back(value);
  });
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

bool field_differs(const book_facts& a, const book_facts& b, std::string title_facts::*field) {
  return field_values(a, field) != field_values(b, field);
}

bool has_authors(const book_facts& book) {
  bool found = false;
  for_each_source(book, [&](const title_facts& facts) { found = found || !facts.author_keys.empty(); });
  return found;
}

bool share_author(const book_facts& a, const book_facts& b) {
  bool shared = false;
  for_each_source(a, [&](const title_facts& one) {
    for_each_source(b, [&](const title_facts& other) {
      for (const std::string& key : one.author_keys) {
        shared =
            shared || std::find(other.author_keys.begin(), other.author_keys.end(), key) != other.author_keys.end();
      }
    });
  });
  return shared;
}

verdict not_same(similar_veto veto) { return verdict{.same = false, .veto = veto}; }

}  // namespace

verdict judge(const book_facts& a, const book_facts& b) {
  const book_identifiers& ids_a = a.identifiers;
  const book_identifiers& ids_b = b.identifiers;
  if (!ids_a.isbn13.empty() && !ids_b.isbn13.empty() && ids_a.isbn13 != ids_b.isbn13) {
    return not_same(similar_veto::identifiers_differ);
  }
  if (field_differs(a, b, &title_facts::volume)) return not_same(similar_veto::volume_differs);
  if (field_differs(a, b, &title_facts::edition)) return not_same(similar_veto::edition_differs);
  if (field_differs(a, b, &title_facts::extent)) return not_same(similar_veto::extent_differs);
  if (field_differs(a, b, &title_facts::omnibus)) return not_same(similar_veto::omnibus_differs);
  const bool both_have_authors = has_authors(a) && has_authors(b);
  if (both_have_authors && !share_author(a, b)) return not_same(similar_veto::authors_differ);

  const bool same_identifier =
      (!ids_a.isbn13.empty() && ids_a.isbn13 == ids_b.isbn13) || (!ids_a.asin.empty() && ids_a.asin == ids_b.asin);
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

// The books that travel together: a usual set's members, or one book.
struct unit_list {
  std::vector<std::uint32_t> unit_of;       // per book
  std::vector<std::uint32_t> first_member;  // per unit, into members (one past the end too)
  std::vector<std::uint32_t> members;       // the books of each unit in turn, ascending
};

unit_list units_of(std::size_t book_count, std::span<const std::uint32_t> usual_set) {
  unit_list units;
  units.unit_of.assign(book_count, no_set);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> set_to_unit;  // sorted by set
  std::vector<std::uint32_t> sizes;
  for (std::size_t book = 0; book < book_count; ++book) {
    const std::uint32_t set = book < usual_set.size() ? usual_set[book] : no_set;
    std::uint32_t unit = static_cast<std::uint32_t>(sizes.size());
    if (set != no_set) {
      const auto found = std::lower_bound(set_to_unit.begin(), set_to_unit.end(), std::make_pair(set, 0u));
      if (found != set_to_unit.end() && found->first == set) {
        unit = found->second;
      } else {
        set_to_unit.insert(found, {set, unit});
      }
    }
    if (unit == sizes.size()) sizes.push_back(0);
    ++sizes[unit];
    units.unit_of[book] = unit;
  }
  units.first_member.assign(sizes.size() + 1, 0);
  for (std::size_t unit = 0; unit < sizes.size(); ++unit) {
    units.first_member[unit + 1] = units.first_member[unit] + sizes[unit];
  }
  units.members.resize(book_count);
  std::vector<std::uint32_t> filled(units.first_member.begin(), units.first_member.end() - 1);
  for (std::size_t book = 0; book < book_count; ++book) {
    units.members[filled[units.unit_of[book]]++] = static_cast<std::uint32_t>(book);
  }
  return units;
}

std::span<const std::uint32_t> members_of(const unit_list& units, std::uint32_t unit) {
  return std::span<const std::uint32_t>(units.members)
      .subspan(units.first_member[unit], units.first_member[unit + 1] - units.first_member[unit]);
}

// Units that share a title key or an identifier, each pair once, (lower,
// higher) ascending: only these are judged.
std::vector<std::pair<std::uint32_t, std::uint32_t>> candidate_pairs(std::span<const book_facts> books,
                                                                     const unit_list& units) {
  std::vector<std::pair<std::size_t, std::uint32_t>> keyed;  // (hash of a key, unit)
  const auto add = [&](char kind, const std::string& key, std::uint32_t unit) {
    if (key.empty()) return;
    keyed.emplace_back(std::hash<std::string_view>{}(key)*31 + static_cast<unsigned char>(kind), unit);
  };
  for (std::size_t book = 0; book < books.size(); ++book) {
    const std::uint32_t unit = units.unit_of[book];
    for_each_source(books[book], [&](const title_facts& facts) { add('t', facts.title_key, unit); });
    add('i', books[book].identifiers.isbn13, unit);
    add('a', books[book].identifiers.asin, unit);
  }
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::size_t start = 0; start < keyed.size();) {
    std::size_t end = start + 1;
    while (end < keyed.size() && keyed[end].first == keyed[start].first) ++end;
    if (end - start > most_units_per_key) {
      start = end;
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      for (std::size_t j = i + 1; j < end; ++j) pairs.emplace_back(keyed[i].second, keyed[j].second);
    }
    start = end;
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
unit_verdict judge_units(std::span<const book_facts> books, const unit_list& units, std::uint32_t one,
                         std::uint32_t other) {
  unit_verdict result;
  for (std::uint32_t a : members_of(units, one)) {
    for (std::uint32_t b : members_of(units, other)) {
      const verdict pair = judge(books[a], books[b]);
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

struct edge {
  std::uint32_t to;
  similar_reason reason;
};

std::vector<std::uint32_t> books_of(const unit_list& units, std::span<const std::uint32_t> chosen) {
  std::vector<std::uint32_t> books;
  for (std::uint32_t unit : chosen) {
    const auto members = members_of(units, unit);
    books.insert(books.end(), members.begin(), members.end());
  }
  std::sort(books.begin(), books.end());
  return books;
}

}  // namespace

std::vector<similar_set> find_similar_sets(std::span<const book_facts> books,
                                           std::span<const std::uint32_t> usual_set) {
  const unit_list units = units_of(books.size(), usual_set);
  const std::size_t unit_count = units.first_member.size() - 1;

  // The same-book edges between units, both ways, each unit's sorted by the
  // other unit; and the pairs in conflict.
  std::vector<std::vector<edge>> edges(unit_count);
  std::vector<similar_set> sets;
  for (const auto& [one, other] : candidate_pairs(books, units)) {
    const unit_verdict found = judge_units(books, units, one, other);
    if (found.same) {
      edges[one].push_back({other, found.reason});
      edges[other].push_back({one, found.reason});
    }
    if (found.conflict) {
      const std::uint32_t pair[] = {one, other};
      std::vector<std::uint32_t> members = books_of(units, pair);
      sets.push_back({.reason = similar_reason::identifier_conflict,
                      .members = std::vector<std::size_t>(members.begin(), members.end())});
    }
  }
  for (auto& list : edges) {
    std::sort(list.begin(), list.end(), [](const edge& a, const edge& b) { return a.to < b.to; });
  }
  const auto edge_between = [&](std::uint32_t one, std::uint32_t other) -> const edge* {
    const auto& list = edges[one];
    const auto found =
        std::lower_bound(list.begin(), list.end(), other, [](const edge& e, std::uint32_t to) { return e.to < to; });
    return found != list.end() && found->to == other ? &*found : nullptr;
  };

  // Units in order of their first book; each unplaced one starts a set, and
  // its neighbours join in order when each is the same book as every member
  // so far.
  std::vector<bool> placed(unit_count, false);
  for (std::uint32_t start = 0; start < unit_count; ++start) {
    if (placed[start] || edges[start].empty()) continue;
    std::vector<std::uint32_t> chosen{start};
    similar_reason reason = similar_reason::same_identifier;
    for (const edge& candidate : edges[start]) {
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

}  // namespace bookcull::books
