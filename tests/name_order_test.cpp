/*
 * Checks two functions against fixed tables: ordinal_ignore_case_less, which must put each listed
 * pair of names in the order given, and upper_case_unit, which maps one UTF-16 code unit to the
 * unit it is compared as. Each table is looped over, and a failure prints the case with the reason
 * it holds.
 */
#include "platform/portable/name_order.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bookcull {
namespace {

// Pairs in the order NTFS keeps them, each with why: upper-cased UTF-16
// code units, ties in plain code units.
TEST(NameOrder, OrdinalIgnoringCaseAsNtfsKeepsNames) {
  const struct {
    const char* first;
    const char* second;
    const char* why;
  } cases[] = {
      {"a.epub", "B.epub", "case does not count"},
      {"X.epub", "x.epub", "equal but for case: the upper-case unit first"},
      {"ab", "abc", "a name before the longer one it begins"},
      {"a", "_", "letters compare as capitals, which come before '_'"},
      {"Zebra", "书", "CJK after Latin, as the code units say"},
      {"F", "é", "Latin-1: É is U+00C9"},
      {"ÿ", "Ÿ", "ÿ folds to Ÿ (U+0178); plain, ÿ comes first"},
      {"Ā", "ā", "Latin Extended-A pairs: capital even, small odd"},
      {"ą", "Ć", "a pair further on"},
      {"Ĺ", "ľ", "where the capital is odd: Ĺ Ľ ľ ... fold to the odd one"},
      {"α", "Β", "Greek"},
      {"ς", "Τ", "final sigma folds to Σ"},
      {"Б", "я", "Cyrillic"},
      {"Ё", "ё", "Cyrillic beyond the basic letters"},
      {"ａ", "Ｂ", "full-width Latin"},
      {"😀", "\xEF\xBF\xBD", "UTF-16 units: a surrogate pair comes before U+FFFD, unlike in UTF-8"},
  };
  // Both directions are checked, so the order must be strict: a pair that compared less both ways,
  // or neither way, fails here.
  for (const auto& c : cases) {
    EXPECT_TRUE(ordinal_ignore_case_less(c.first, c.second)) << c.first << " < " << c.second << ": " << c.why;
    EXPECT_FALSE(ordinal_ignore_case_less(c.second, c.first)) << c.second << " !< " << c.first << ": " << c.why;
  }
  // Equal names are not less than each other, which keeps the comparison usable as a sort order.
  EXPECT_FALSE(ordinal_ignore_case_less("same", "same"));
}

// Only letters with a single-unit capital change. Others come back as they are: ß, ı, ĸ and ŉ
// stay, as do digits, '_', CJK and a lone high surrogate.
TEST(NameOrder, UpperCasesOnlyLetters) {
  const struct {
    char16_t unit;
    char16_t upper;
  } cases[] = {
      {u'a', u'A'}, {u'z', u'Z'},   {u'A', u'A'},   {u'_', u'_'},     {u'0', u'0'}, {u'à', u'À'}, {u'þ', u'Þ'},
      {u'÷', u'÷'}, {u'ß', u'ß'},   {u'ÿ', u'Ÿ'},   {u'ā', u'Ā'},     {u'ı', u'ı'}, {u'ĸ', u'ĸ'}, {u'ň', u'Ň'},
      {u'ŉ', u'ŉ'}, {u'ž', u'Ž'},   {u'ω', u'Ω'},   {u'ς', u'Σ'},     {u'ϋ', u'Ϋ'}, {u'я', u'Я'}, {u'ѐ', u'Ѐ'},
      {u'џ', u'Џ'}, {u'ｚ', u'Ｚ'}, {u'书', u'书'}, {0xD83D, 0xD83D},
  };
  // The unit is printed as an int so that a failure shows its number.
  for (const auto& c : cases) EXPECT_EQ(upper_case_unit(c.unit), c.upper) << static_cast<int>(c.unit);
}

}  // namespace
}  // namespace bookcull
