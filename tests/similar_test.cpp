/*
 * Checks the rules that decide whether two books are one book, and the grouping of many books into
 * sets. Each case is written as a book_case and turned into book_facts by book(), the same way the
 * --similar stage builds them. The first two tests call judge() directly on pairs. The rest pass
 * whole libraries to find_similar_sets() and compare the member lists, the reasons and the order
 * of both. Several cases are expected to give equal results on repeated runs.
 */
#include "books/similar.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "books/title_key.h"

namespace bookcull::books {
namespace {

// A book as the --similar stage makes one: facts from its name's stem and,
// when given, from its metadata.
struct book_case {
  // Always folded as a file name, so every book has a title key from its name even when that key
  // is empty.
  std::string stem;
  std::string metadata_title = "";
  std::vector<std::string> metadata_authors = {};
  // Raw identifier strings; identifiers_of() keeps only the ones it accepts as ISBNs or ASINs.
  std::vector<std::string> identifier_texts = {};
};

// Builds one book's facts from its name and, when given, from its metadata. The result depends
// only on the case, so building a case twice gives equal facts.
book_facts book(const book_case& wanted) {
  book_facts facts;
  facts.from_name = fold_file_name(wanted.stem);
  const book_metadata metadata{.source = fact_source::epub,
                               .title = wanted.metadata_title,
                               .authors = wanted.metadata_authors,
                               .identifier_texts = wanted.identifier_texts};
  // Metadata facts exist only when a title or an author was given. A case that carries identifiers
  // alone, such as {"!!!", "", {}, {dune_isbn}}, has identifiers but no from_metadata.
  if (!wanted.metadata_title.empty() || !wanted.metadata_authors.empty()) facts.from_metadata = fold_metadata(metadata);
  // Taken from the record even when it has no title or authors, so identifiers work on their own.
  facts.identifiers = identifiers_of(metadata);
  return facts;
}

// Short names that keep the case table on one line per pair.
constexpr auto by_identifier = similar_reason::same_identifier;
constexpr auto by_title_and_author = similar_reason::same_title_and_author;
constexpr auto by_title_one_unknown = similar_reason::same_title_one_unknown;

const std::string dune_isbn = "9780441013593";
const std::string other_isbn = "0-8044-2957-X";

// For pairs with same == false, the reason column is not checked; only the veto is compared.
TEST(Judge, SaysWhetherTwoBooksAreOneAndWhy) {
  const struct {
    book_case a;
    book_case b;
    bool same;
    similar_reason reason;
    similar_veto veto;
  } cases[] = {
      // The same title under other spellings; no author on one side is the weaker reason.
      {{"三体"}, {"三體"}, true, by_title_one_unknown, similar_veto::none},
      {{"三体"}, {"三体 - 刘慈欣"}, true, by_title_one_unknown, similar_veto::none},
      {{"三体 - 刘慈欣"}, {"《三体》（校对版全本）作者：刘慈欣"}, true, by_title_and_author, similar_veto::none},
      {{"三體 - 劉慈欣"}, {"三体 作者：刘慈欣"}, true, by_title_and_author, similar_veto::none},
      {{"Dune"}, {"ＤＵＮＥ"}, true, by_title_one_unknown, similar_veto::none},
      {{"Les Mise\xCC\x81rables"}, {"Les Mis\xC3\xA9rables"}, true, by_title_one_unknown, similar_veto::none},
      {{"Good Omens - Terry Pratchett & Neil Gaiman"},
       {"Good Omens - Neil Gaiman"},
       true,
       by_title_and_author,
       similar_veto::none},
      // The metadata's title or author may be the one that matches.
      {{"dl_12345", "三体", {"刘慈欣"}}, {"三体 - 刘慈欣"}, true, by_title_and_author, similar_veto::none},
      {{"三体", "", {"刘慈欣"}}, {"三体 - 刘慈欣"}, true, by_title_and_author, similar_veto::none},
      {{"Dune", "Microsoft Word - Document1"}, {"Dune"}, true, by_title_one_unknown, similar_veto::none},
      // Identifiers.
      {{"santi", "三体", {}, {dune_isbn}},
       {"三体 - 刘慈欣", "", {}, {"0441013597"}},
       true,
       by_identifier,
       similar_veto::none},
      {{"!!!", "", {}, {dune_isbn}}, {"xyz", "", {}, {dune_isbn}}, true, by_identifier, similar_veto::none},
      {{"Dune", "", {}, {"B00B7NPRY8"}},
       {"dune", "", {}, {"asin:B00B7NPRY8"}},
       true,
       by_identifier,
       similar_veto::none},
      {{"Dune", "", {}, {dune_isbn}},
       {"Dune", "", {}, {other_isbn}},
       false,
       by_title_and_author,
       similar_veto::identifiers_differ},
      {{"Dune", "", {}, {dune_isbn}},
       {"Dune", "", {}, {"9780441013594"}},
       true,
       by_title_one_unknown,
       similar_veto::none},  // a wrong check digit is no ISBN
      // Volumes, editions, extents and omnibus marks part books, from either source.
      {{"三体 第一部"}, {"三体 第二部"}, false, by_title_and_author, similar_veto::volume_differs},
      {{"三体"}, {"三体2"}, false, by_title_and_author, similar_veto::volume_differs},
      {{"三体(上)"}, {"三体(下)"}, false, by_title_and_author, similar_veto::volume_differs},
      {{"三体 第2部"}, {"三体 第二部"}, true, by_title_one_unknown, similar_veto::none},
      {{"Dune Vol. 2"}, {"Dune Book 2"}, true, by_title_one_unknown, similar_veto::none},
      {{"三体", "三体 第二部"}, {"三体"}, false, by_title_and_author, similar_veto::volume_differs},
      {{"算法导论 第2版"}, {"算法导论 第3版"}, false, by_title_and_author, similar_veto::edition_differs},
      {{"算法导论"}, {"算法导论 修订版"}, false, by_title_and_author, similar_veto::edition_differs},
      {{"斗破苍穹1-100章"}, {"斗破苍穹1-129章"}, false, by_title_and_author, similar_veto::extent_differs},
      {{"金庸全集"}, {"金庸"}, false, by_title_and_author, similar_veto::omnibus_differs},
      {{"三体全3册"}, {"三体"}, false, by_title_and_author, similar_veto::omnibus_differs},
      {{"三体 (2008)"}, {"三体"}, true, by_title_one_unknown, similar_veto::none},  // a year parts nothing
      // Authors.
      {{"活着 - 余华"}, {"活着 - 某某"}, false, by_title_and_author, similar_veto::authors_differ},
      {{"活着 - 余华"}, {"活着", "", {"某某"}}, false, by_title_and_author, similar_veto::authors_differ},
      {{"活着 - 余华"}, {"活着 - 未知"}, true, by_title_one_unknown, similar_veto::none},
      // Other titles.
      {{"三体"}, {"球状闪电"}, false, by_title_and_author, similar_veto::titles_differ},
      {{"!!!"}, {"???"}, false, by_title_and_author, similar_veto::titles_differ},  // empty keys match nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.stem + " | " + c.b.stem);
    // Judging each pair in both orders requires judge() to give the same verdict whichever book
    // comes first.
    for (const auto& [one, other] : {std::pair(book(c.a), book(c.b)), std::pair(book(c.b), book(c.a))}) {
      const verdict found = judge(one, other);
      EXPECT_EQ(found.same, c.same);
      // None of these pairs is an identifier conflict; those cases are in the next test.
      EXPECT_FALSE(found.conflict);
      // A positive verdict must carry no veto, so a veto always means the pair was parted.
      if (c.same) {
        EXPECT_EQ(found.reason, c.reason);
        EXPECT_EQ(found.veto, similar_veto::none);
      } else {
        EXPECT_EQ(found.veto, c.veto);
      }
    }
  }
}

// The same identifier on books whose titles differ is not one book. It is flagged as a conflict
// with its own reason, and the veto says why. Compare {"!!!"} with {"xyz"} in the test above: an
// empty title key disagrees with nothing, so that pair matches by identifier. Here "abc" and "xyz"
// both keep a title, so the pair is a conflict.
TEST(Judge, TheSameIdentifierUnderOtherTitlesIsAConflict) {
  const struct {
    book_case a;
    book_case b;
  } cases[] = {
      {{"Dune", "", {}, {dune_isbn}}, {"三体", "", {}, {"0441013597"}}},
      {{"abc", "", {}, {dune_isbn}}, {"xyz", "", {}, {dune_isbn}}},
      {{"abc", "Dune", {}, {dune_isbn}}, {"xyz", "三体", {}, {dune_isbn}}},
      {{"Dune", "", {}, {"B00B7NPRY8"}}, {"三体", "", {}, {"B00B7NPRY8"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.stem + " | " + c.b.stem);
    const verdict found = judge(book(c.a), book(c.b));
    EXPECT_FALSE(found.same);
    EXPECT_TRUE(found.conflict);
    EXPECT_EQ(found.reason, similar_reason::identifier_conflict);
    EXPECT_EQ(found.veto, similar_veto::titles_differ);
  }
}

// Books keep the order of their cases, so an index in an expected member list is a position in
// this list.
std::vector<book_facts> books_of(const std::vector<book_case>& cases) {
  std::vector<book_facts> books;
  for (const book_case& wanted : cases) books.push_back(book(wanted));
  return books;
}

using members = std::vector<std::size_t>;

// Drops each set's reason so that the member lists can be compared on their own.
std::vector<members> members_of(const std::vector<similar_set>& sets) {
  std::vector<members> out;
  for (const similar_set& set : sets) out.push_back(set.members);
  return out;
}

// A book joins a set only if it is the same as every member already in it. For "no chain", books 0
// and 1 disagree on the author and book 2 has none. Book 2 matches book 0 and forms {0, 2}. Book 1
// matches book 2 but not book 0, so it stays out. The set's reason is the weakest reason between
// any two of its members.
TEST(FindSimilarSets, ABookJoinsOnlyWhenItIsTheSameAsEveryMember) {
  // Marks a book that belongs to no usual set. Books that share any other number form a usual set,
  // and its members are taken into a set together or not at all.
  const std::uint32_t no = no_set;
  const struct {
    std::string what;
    std::vector<book_case> books;
    std::vector<std::uint32_t> usual_sets;
    std::vector<members> sets;
    std::vector<similar_reason> reasons;
  } cases[] = {
      {"no chain through the book without an author",
       {{"活着 - 余华"}, {"活着 - 某某"}, {"活着"}},
       {no, no, no},
       {{0, 2}},
       {by_title_one_unknown}},
      {"the same, with the book without an author first",
       {{"活着"}, {"活着 - 余华"}, {"活着 - 某某"}},
       {no, no, no},
       {{0, 1}},
       {by_title_one_unknown}},
      {"the weakest reason among the members",
       {{"三体 - 刘慈欣"}, {"三体 作者：刘慈欣"}, {"三體"}},
       {no, no, no},
       {{0, 1, 2}},
       {by_title_one_unknown}},
      {"two sets of one title, apart",
       {{"三体 第一部"}, {"三体 第二部"}, {"三體 第一部"}, {"三体 第2部"}},
       {no, no, no, no},
       {{0, 2}, {1, 3}},
       {by_title_one_unknown, by_title_one_unknown}},
      {"a usual set comes along whole",
       {{"三体"}, {"三体"}, {"三體 - 刘慈欣"}},
       {7, 7, no},
       {{0, 1, 2}},
       {by_title_one_unknown}},
      {"a usual set joins another",
       {{"三体"}, {"三體"}, {"三体"}, {"三體"}},
       {3, 5, 3, 5},
       {{0, 1, 2, 3}},
       {by_title_one_unknown}},
      {"one usual set alone makes no set", {{"三体"}, {"三体"}}, {7, 7}, {}, {}},
      {"a usual set whose member is not the same book stays out",
       {{"活着 - 余华"}, {"活着"}, {"活着 - 某某"}},
       {4, 4, no},
       {},
       {}},
      {"nothing alike", {{"三体"}, {"球状闪电"}, {"Dune"}}, {no, no, no}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<book_facts> books = books_of(c.books);
    const std::vector<similar_set> sets = find_similar_sets(books, c.usual_sets);
    // Sets and their members are compared in order, so the order in which find_similar_sets()
    // returns them is part of what is checked.
    EXPECT_EQ(members_of(sets), c.sets);
    std::vector<similar_reason> reasons;
    for (const similar_set& set : sets) reasons.push_back(set.reason);
    EXPECT_EQ(reasons, c.reasons);
  }
}

// Book 0 appears in two sets. Its conflict with book 1 forms a set of its own and does not stop
// book 0 from matching book 2 by title in a second set.
TEST(FindSimilarSets, AConflictIsASetOfItsOwn) {
  const std::vector<book_facts> books =
      books_of({{"Dune", "", {}, {dune_isbn}}, {"三体", "", {}, {"0441013597"}}, {"Dune - Frank Herbert"}});
  // No usual sets, so every set comes only from judging.
  const std::vector<std::uint32_t> usual(books.size(), no_set);
  const std::vector<similar_set> sets = find_similar_sets(books, usual);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].members, (members{0, 1}));
  EXPECT_EQ(sets[0].reason, similar_reason::identifier_conflict);
  EXPECT_EQ(sets[1].members, (members{0, 2}));
  EXPECT_EQ(sets[1].reason, by_title_one_unknown);
}

// A library of many books, a tenth of them the same book as another under
// other names: every pair found, nothing else, the same sets on every run.
TEST(FindSimilarSets, FindsThePlantedPairsInALargeLibrary) {
  // The loop adds ten books for every nine values of i, so it stops at exactly 20000 books.
  constexpr std::size_t book_count = 20000;
  std::vector<book_facts> books;
  books.reserve(book_count);
  std::vector<members> planted;
  for (std::size_t i = 0; books.size() < book_count; ++i) {
    const std::string title = "书" + std::to_string(i) + "号";
    // Only 97 authors are shared among all the books, so sharing an author is never enough to pair
    // two books.
    const std::string author = "作者" + std::to_string(i % 97);
    if (i % 9 == 0) {
      // Each ninth title is planted twice. One copy has the title and author in its name. The
      // other has them only in its metadata, under a name that folds to an unrelated key.
      planted.push_back({books.size(), books.size() + 1});
      books.push_back(book({title + " - " + author}));
      books.push_back(book({"dl" + std::to_string(i) + "z", title, {author}}));
    } else {
      // The volume marker is taken out of the key, which leaves a title ("书" + i + "号") that no
      // other book has. A number inside a word is no volume or year.
      books.push_back(book({title + " 第" + std::to_string(i % 3 + 1) + "卷 - " + author}));
    }
  }
  const std::vector<std::uint32_t> usual(books.size(), no_set);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<similar_set> sets = find_similar_sets(books, usual);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Records the time in the test report only; this test sets no time limit.
  RecordProperty("milliseconds", static_cast<int>(took.count()));
  EXPECT_EQ(members_of(sets), planted);
  // A second run on the same input must give the same sets in the same order.
  EXPECT_EQ(members_of(find_similar_sets(books, usual)), planted);
}

// A key that very many books share (a name that is no title, such as a
// shop's number scheme gone wrong) costs no more than a bounded number of
// judgements: such a key is too common to tell books apart.
TEST(FindSimilarSets, AKeyThatVeryManyBooksShareIsNotJudgedPairByPair) {
  // All 20000 copies fold to one key. They must neither be paired one by one nor come out as a
  // set, while the two real books appended after them are still found.
  std::vector<book_facts> books(20000, book({"目录"}));
  books.push_back(book({"三体 - 刘慈欣"}));
  books.push_back(book({"三體"}));
  const std::vector<std::uint32_t> usual(books.size(), no_set);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<similar_set> sets = find_similar_sets(books, usual);
  const auto took = std::chrono::steady_clock::now() - started;
  // 20000 and 20001 are the positions of the two books appended after the copies.
  EXPECT_EQ(members_of(sets), (std::vector<members>{{20000, 20001}}));
  EXPECT_LT(took, std::chrono::seconds(10));
}

// The inputs mix a chain through an author-less book, an identifier conflict and a Traditional
// spelling, which are the cases where the choice of set depends most on order.
TEST(FindSimilarSets, IsTheSameOnEveryRun) {
  const std::vector<book_facts> books = books_of({{"活着 - 余华"},
                                                  {"活着"},
                                                  {"活着 - 某某"},
                                                  {"活着", "", {"某某"}},
                                                  {"三体", "", {}, {dune_isbn}},
                                                  {"Dune", "", {}, {dune_isbn}},
                                                  {"三體"}});
  const std::vector<std::uint32_t> usual(books.size(), no_set);
  const std::vector<similar_set> first = find_similar_sets(books, usual);
  for (int run = 0; run < 3; ++run) {
    const std::vector<similar_set> again = find_similar_sets(books, usual);
    EXPECT_EQ(members_of(again), members_of(first));
  }
  // And no set holds two books that are not the same book.
  for (const similar_set& set : first) {
    // Members of a conflict set are by definition not judged the same, so those sets are skipped.
    if (set.reason == similar_reason::identifier_conflict) continue;
    for (std::size_t i = 0; i < set.members.size(); ++i) {
      for (std::size_t j = i + 1; j < set.members.size(); ++j) {
        EXPECT_TRUE(judge(books[set.members[i]], books[set.members[j]]).same)
            << set.members[i] << " and " << set.members[j];
      }
    }
  }
}

}  // namespace
}  // namespace bookcull::books
