#include "books/title_key.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "books/simplified.h"
#include "books/title_text.h"

namespace bookcull::books {
namespace {

using strings = std::vector<std::string>;

bool holds(const strings& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// What a name's stem becomes: its key and every field taken out of it.
struct name_case {
  std::string stem;
  std::string key;
  strings author_keys = {};
  std::string volume = "";
  std::string extent = "";
  std::string omnibus = "";
  std::string edition = "";
  std::string year = "";
};

void expect_fields(const title_facts& facts, const name_case& c) {
  EXPECT_EQ(facts.title_key, c.key);
  EXPECT_EQ(facts.author_keys, c.author_keys);
  EXPECT_EQ(facts.volume, c.volume);
  EXPECT_EQ(facts.extent, c.extent);
  EXPECT_EQ(facts.omnibus, c.omnibus);
  EXPECT_EQ(facts.edition, c.edition);
  EXPECT_EQ(facts.year, c.year);
}

TEST(FoldFileName, SpellingsOfOneTitleFoldToOneKey) {
  const name_case cases[] = {
      {"三体", "三体"},
      {"三體", "三体"},                       // Traditional
      {"三体 - 刘慈欣", "三体", {"刘慈欣"}},  // 下载/三体 - 刘慈欣.azw3
      {"《三体》（校对版全本）作者：刘慈欣", "三体", {"刘慈欣"}},
      {"Dune", "dune"},
      {"ＤＵＮＥ", "dune"},  // full width
      {"DUNE", "dune"},
      {"Les Mise\xCC\x81rables", "lesmis\xC3\xA9rables"},  // NFD, as a Mac writes it
      {"Les Mis\xC3\xA9rables", "lesmis\xC3\xA9rables"},   // NFC
      {"Die Straße", "diestrasse"},                        // case folding, not lower case
      {"Harry Potter: The Philosopher's Stone", "harrypotterthephilosophersstone"},
      {"三体·黑暗森林——", "三体黑暗森林"},
      {"C++ Primer", "c++primer"},
      {"C# in Depth", "c#indepth"},
      {"1984", "1984"},          // a number that is the whole title
      {"Catch-22", "catch22"},   // a number joined by a hyphen is the title's
      {"上海堡垒", "上海堡垒"},  // 上 inside a word is no volume
      {"天下", "天下"},
      {"!!!", ""},               // nothing left to compare
      {"\xFF\xFE三体", "三体"},  // bytes that are no UTF-8 are left out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    expect_fields(fold_file_name(c.stem), c);
  }
}

TEST(FoldFileName, TakesOutVolumesExtentsOmnibusMarksEditionsAndYears) {
  const name_case cases[] = {
      // Volumes and parts.
      {"三体 第二部", "三体", {}, "2"},
      {"三体第2卷", "三体", {}, "2"},
      {"明朝那些事儿 第十二册", "明朝那些事儿", {}, "12"},
      {"亮剑 第二十一集", "亮剑", {}, "21"},
      {"三体 第3篇", "三体", {}, "3"},
      {"三体(上)", "三体", {}, "上"},
      {"三体（中）", "三体", {}, "中"},  // full-width brackets
      {"三体【下】", "三体", {}, "下"},
      {"三体上册", "三体", {}, "上"},
      {"三体 下卷", "三体", {}, "下"},
      {"三体 下", "三体", {}, "下"},
      {"Dune Vol. 2", "dune", {}, "2"},
      {"Dune vol2", "dune", {}, "2"},
      {"Dune Volume 3", "dune", {}, "3"},
      {"Harry Potter Part 3", "harrypotter", {}, "3"},
      {"Foundation Book 2", "foundation", {}, "2"},
      {"Facebook 2", "facebook", {}, "2"},  // "book" inside a word is no marker; the number after it is
      {"三体2", "三体", {}, "2"},
      {"三体 3", "三体", {}, "3"},
      {"三体 03", "三体", {}, "3"},
      // Extents.
      {"斗破苍穹1-129章", "斗破苍穹", {}, "", "1-129"},
      {"斗破苍穹 第1-100章", "斗破苍穹", {}, "", "1-100"},
      {"红楼梦 1~80回", "红楼梦", {}, "", "1-80"},
      // Omnibus marks.
      {"金庸全集", "金庸", {}, "", "", "全集"},
      {"哈利波特合集", "哈利波特", {}, "", "", "合集"},
      {"三体套装", "三体", {}, "", "", "套装"},
      {"三体 套裝", "三体", {}, "", "", "套装"},  // Traditional
      {"三体全3册", "三体", {}, "", "", "全3册"},
      {"三体 全三册", "三体", {}, "", "", "全3册"},
      {"The Expanse Omnibus", "theexpanse", {}, "", "", "omnibus"},
      // Editions.
      {"算法导论 第3版", "算法导论", {}, "", "", "", "3"},
      {"算法导论（第三版）", "算法导论", {}, "", "", "", "3"},
      {"数据结构 修订版", "数据结构", {}, "", "", "", "revised"},
      {"数据结构 修訂版", "数据结构", {}, "", "", "", "revised"},  // Traditional
      {"Introduction to Algorithms 3rd Edition", "introductiontoalgorithms", {}, "", "", "", "3"},
      {"Clean Code, 2nd edition", "cleancode", {}, "", "", "", "2"},
      // Years.
      {"三体 (2008)", "三体", {}, "", "", "", "", "2008"},
      {"三体 2008年", "三体", {}, "", "", "", "", "2008"},
      {"Dune 1965", "dune", {}, "", "", "", "", "1965"},
      {"书2008号", "书2008号"},  // a number inside a word is no year
      {"2001", "2001"},          // a year that is the whole title stays the title
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    expect_fields(fold_file_name(c.stem), c);
  }
}

TEST(FoldFileName, DropsEveryNoiseWord) {
  const std::string words[] = {"精校", "精校版", "校对版", "校對版", "全本", "完结",
                               "完結", "文字版", "扫描版", "掃描版", "高清"};
  for (const std::string& word : words) {
    for (const std::string& stem : {"三体" + word, "三体（" + word + "）", "【" + word + "】三体 - 刘慈欣"}) {
      SCOPED_TRACE(stem);
      const title_facts facts = fold_file_name(stem);
      EXPECT_EQ(facts.title_key, "三体");
      EXPECT_FALSE(facts.taken_out.empty());
    }
  }
}

TEST(FoldFileName, FindsTheAuthorInEveryForm) {
  const name_case cases[] = {
      {"三体 作者：刘慈欣", "三体", {"刘慈欣"}},
      {"三体 作者:刘慈欣", "三体", {"刘慈欣"}},
      {"三体作者：劉慈欣", "三体", {"刘慈欣"}},  // Traditional in the author too
      {"Dune by Frank Herbert", "dune", {"frankherbert"}},
      {"Dune BY Frank Herbert", "dune", {"frankherbert"}},
      {"Dune - Frank Herbert", "dune", {"frankherbert"}},
      {"三体 — 刘慈欣", "三体", {"刘慈欣"}},
      {"[刘慈欣]三体", "三体", {"刘慈欣"}},
      {"【刘慈欣】三体", "三体", {"刘慈欣"}},
      {"沙丘 - [美]弗兰克·赫伯特", "沙丘", {"弗兰克赫伯特"}},  // the country is not the author
      {"三体 - 刘慈欣 著", "三体", {"刘慈欣"}},                // nor the role
      {"Good Omens - Terry Pratchett & Neil Gaiman", "goodomens", {"terrypratchett", "neilgaiman"}},
      {"Good Omens - Terry Pratchett and Neil Gaiman", "goodomens", {"terrypratchett", "neilgaiman"}},
      {"Good Omens - Terry Pratchett und Neil Gaiman", "goodomens", {"terrypratchett", "neilgaiman"}},
      {"某书 - 甲、乙", "某书", {"甲", "乙"}},
      {"某书 - 甲；乙", "某书", {"甲", "乙"}},
      {"某书 - 甲; 乙", "某书", {"甲", "乙"}},
      {"三体 作者：未知", "三体"},  // nobody's name is no author, and still not the title
      {"三体 - 佚名", "三体"},
      {"三体 - 1-129章", "三体", {}, "", "1-129"},  // markers after the dash are no author
      {"三体 - 刘慈欣 - 第二部", "三体", {"刘慈欣"}, "2"},
      {"三体 - 2", "三体", {}, "2"},  // a number after the dash is a volume, not an author
      {"三体 - 刘慈欣 (2008)", "三体", {"刘慈欣"}, "", "", "", "", "2008"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    expect_fields(fold_file_name(c.stem), c);
  }
}

TEST(FoldFileName, SaysWhatWasFoldedAndTakenOut) {
  const title_facts traditional = fold_file_name("三體");
  EXPECT_TRUE(holds(traditional.folded, "體→体")) << ::testing::PrintToString(traditional.folded);
  const title_facts wide = fold_file_name("ＤＵＮＥ");
  EXPECT_TRUE(holds(wide.folded, "Ｄ→D")) << ::testing::PrintToString(wide.folded);
  const title_facts marked = fold_file_name("《三体》（校对版全本）作者：刘慈欣");
  EXPECT_EQ(marked.taken_out, (strings{"校对版", "全本", "作者:刘慈欣"}));
  EXPECT_EQ(marked.authors, strings{"刘慈欣"});
  EXPECT_EQ(marked.title, "《三体》（校对版全本）作者：刘慈欣");
  EXPECT_TRUE(fold_file_name("三体").folded.empty());
  EXPECT_TRUE(fold_file_name("三体").taken_out.empty());
}

TEST(FoldFileName, ReadsOnlyABoundedPartOfAHugeName) {
  const std::string huge(1 << 20, 'a');
  const title_facts facts = fold_file_name(huge);
  EXPECT_LE(facts.title_key.size(), 1024u);
  EXPECT_FALSE(facts.title_key.empty());
}

struct metadata_case {
  std::string title;
  strings authors;
  std::string key;
  strings author_keys;
  std::string edition = "";
};

TEST(FoldMetadata, LeavesOutTitlesAndAuthorsThatNameNothing) {
  const metadata_case cases[] = {
      {"三体", {"刘慈欣"}, "三体", {"刘慈欣"}},
      {"三體", {"劉慈欣"}, "三体", {"刘慈欣"}},
      {"Microsoft Word - 三体.doc", {"Administrator"}, "", {}},
      {"microsoft word - draft", {}, "", {}},
      {"Untitled", {"Unknown"}, "", {}},
      {"三体.pdf", {"未知"}, "", {}},
      {"三体.EPUB", {"佚名"}, "", {}},
      {"—— · ——", {}, "", {}},
      {"Dr. Who", {}, "drwho", {}},                   // a dot that ends no extension
      {"三体（修订版）", {}, "三体", {}, "revised"},  // the edition inside the title
      {"Good Omens", {"Terry Pratchett und Neil Gaiman"}, "goodomens", {"terrypratchett", "neilgaiman"}},
      {"Good Omens", {"Terry Pratchett", "Neil Gaiman"}, "goodomens", {"terrypratchett", "neilgaiman"}},
      {"Dune", {"Herbert, Frank"}, "dune", {"frankherbert"}},
      {"沙丘", {"[美]弗兰克·赫伯特"}, "沙丘", {"弗兰克赫伯特"}},
      {"某书", {"甲、乙；丙"}, "某书", {"甲", "乙", "丙"}},
      {"某书", {"甲", "甲"}, "某书", {"甲"}},  // each author once
      {"某书",
       strings(1000, "甲、乙、丙、丁、戊、己、庚、辛、壬、癸、子、丑、寅、卯、辰、巳、午、未"),
       "某书",
       {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸", "子", "丑", "寅", "卯", "辰", "巳"}},  // at most 16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const title_facts facts = fold_metadata({.source = fact_source::epub, .title = c.title, .authors = c.authors});
    EXPECT_EQ(facts.source, fact_source::epub);
    EXPECT_EQ(facts.title_key, c.key);
    EXPECT_EQ(facts.author_keys, c.author_keys);
    EXPECT_EQ(facts.edition, c.edition);
  }
}

TEST(IdentifiersOf, KeepsOnlyIsbnsWithTheRightCheckDigitAndRealAsins) {
  const struct {
    strings texts;
    std::string isbn13;
    std::string asin;
  } cases[] = {
      {{"9780441013593"}, "9780441013593", ""},
      {{"978-0-441-01359-3"}, "9780441013593", ""},
      {{"urn:isbn:9780441013593"}, "9780441013593", ""},
      {{"ISBN 978 0 441 01359 3"}, "9780441013593", ""},
      {{"0441013597"}, "9780441013593", ""},  // ISBN-10 made ISBN-13
      {{"0-8044-2957-X"}, "9780804429573", ""},
      {{"0-8044-2957-x"}, "9780804429573", ""},
      {{"9780441013594"}, "", ""},  // check digit wrong
      {{"0441013598"}, "", ""},
      {{"1234567890123"}, "", ""},  // no 978 or 979
      {{"B00B7NPRY8"}, "", "B00B7NPRY8"},
      {{"asin:b00b7npry8"}, "", "B00B7NPRY8"},
      {{"urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427"}, "", ""},  // EXTH 113 holding a UUID
      {{"1b4e28ba-2fa1-11d2-883f-0016d3cca427"}, "", ""},
      {{"calibre:1234"}, "", ""},
      {{"B00B7NPRY"}, "", ""},  // nine characters
      {{"B00B7NPRY8!"}, "", ""},
      {{"urn:uuid:x", "9780441013594", "0441013597", "B00B7NPRY8"}, "9780441013593", "B00B7NPRY8"},
      {{std::string(100000, '9')}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.texts).substr(0, 80));
    const book_identifiers ids = identifiers_of({.source = fact_source::mobi, .identifier_texts = c.texts});
    EXPECT_EQ(ids.isbn13, c.isbn13);
    EXPECT_EQ(ids.asin, c.asin);
  }
}

TEST(SimplifiedTable, IsSortedAndMapsTraditionalCharactersOnly) {
  const auto table = simplified_table();
  EXPECT_GT(table.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const simplified_pair& a, const simplified_pair& b) {
    return a.traditional < b.traditional;
  }));
  EXPECT_EQ(simplified_of(U'體'), U'体');
  EXPECT_EQ(simplified_of(U'後'), U'后');
  EXPECT_EQ(simplified_of(U'著'), U'著');  // also a Simplified character
  EXPECT_EQ(simplified_of(U'体'), U'体');
  EXPECT_EQ(simplified_of(U'a'), U'a');
}

// The folding skips utf8proc for text that it would leave as it is: for
// every code point, alone and beside others that it might compose with, the
// shortcuts give what utf8proc gives.
TEST(Normalisation, GivesWhatUtf8procGivesForEveryCodePoint) {
  const auto by_utf8proc = [](std::u32string_view text, int options) {
    std::string bytes;
    for (const char32_t c : text) {
      utf8proc_uint8_t encoded[4];
      bytes.append(reinterpret_cast<const char*>(encoded),
                   static_cast<std::size_t>(utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), encoded)));
    }
    utf8proc_uint8_t* mapped = nullptr;
    const auto length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                     static_cast<utf8proc_ssize_t>(bytes.size()), &mapped, static_cast<utf8proc_option_t>(options));
    std::u32string out;
    for (utf8proc_ssize_t at = 0; at < length;) {
      utf8proc_int32_t c = 0;
      at += utf8proc_iterate(mapped + at, length - at, &c);
      out.push_back(static_cast<char32_t>(c));
    }
    std::free(mapped);
    return out;
  };
  constexpr int kNfc = UTF8PROC_STABLE | UTF8PROC_COMPOSE;
  constexpr int kNfkcCasefold = kNfc | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD;
  std::size_t differ = 0;
  for (char32_t c = 0; c <= 0x10FFFF && differ < 10; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // e + c: c as a mark after a letter; c + U+0301, c + a jamo: c as the
    // first of a pair.
    for (const std::u32string& text : {std::u32string{c}, std::u32string{U'e', c}, std::u32string{c, U'\u0301'},
                                       std::u32string{c, U'\u11A8'}, std::u32string{c, U'\u1161'}}) {
      const bool same = nfkc_casefold(text) == by_utf8proc(text, kNfkcCasefold) && nfc(text) == by_utf8proc(text, kNfc);
      if (!same) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " in a text of " << text.size();
        ++differ;
      }
    }
  }
}

}  // namespace
}  // namespace bookcull::books
