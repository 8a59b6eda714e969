#include "books/title_key.h"

#include <utf8proc.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "books/simplified.h"
#include "books/title_text.h"

namespace bookcull::books {

namespace {

// Names and metadata are untrusted: only this much of a title or an author
// is looked at.
constexpr std::size_t longest_text = 1024;
// At most this many authors per book.
constexpr std::size_t most_authors = 16;
// At most this many notes of changed characters per title.
constexpr std::size_t most_folded_notes = 16;

enum class field : std::uint8_t { volume, extent, omnibus, edition };

// Words that say nothing of which book a file is (checked after folding to
// Simplified, so 校對版 is 校对版). A longer word comes before its start.
constexpr std::u32string_view noise_words[] = {
    U"精校版", U"精校", U"校对版", U"校对", U"全本", U"完本", U"完结", U"文字版", U"扫描版", U"高清版", U"高清",
};

// Fixed words that mark a volume, an edition or an omnibus, and the value
// they give the field.
struct marker_word {
  std::u32string_view word;
  field kind;
  std::string_view value;
};
constexpr marker_word marker_words[] = {
    {U"上册", field::volume, "上"},
    {U"中册", field::volume, "中"},
    {U"下册", field::volume, "下"},
    {U"上卷", field::volume, "上"},
    {U"中卷", field::volume, "中"},
    {U"下卷", field::volume, "下"},
    {U"上部", field::volume, "上"},
    {U"中部", field::volume, "中"},
    {U"下部", field::volume, "下"},
    {U"上集", field::volume, "上"},
    {U"下集", field::volume, "下"},
    {U"上篇", field::volume, "上"},
    {U"下篇", field::volume, "下"},
    {U"(上)", field::volume, "上"},
    {U"(中)", field::volume, "中"},
    {U"(下)", field::volume, "下"},
    {U"[上]", field::volume, "上"},
    {U"[中]", field::volume, "中"},
    {U"[下]", field::volume, "下"},
    {U"【上】", field::volume, "上"},
    {U"【中】", field::volume, "中"},
    {U"【下】", field::volume, "下"},
    {U"修订版", field::edition, "revised"},
    {U"增订版", field::edition, "expanded"},
    {U"revised edition", field::edition, "revised"},
    {U"全集", field::omnibus, "全集"},
    {U"合集", field::omnibus, "合集"},
    {U"套装", field::omnibus, "套装"},
    {U"omnibus", field::omnibus, "omnibus"},
    {U"box set", field::omnibus, "box set"},
};

// A number between two words: 第2卷, 第二部, 全3册, 第2版, Vol. 2, Part 2,
// Book 2, 2nd edition. Latin words match in any case, on a word boundary,
// with spaces allowed around the number.
struct numbered_marker {
  std::u32string_view before;
  std::u32string_view after;
  field kind;
  bool latin;
};
constexpr numbered_marker numbered_markers[] = {
    {U"第", U"卷", field::volume, false},    {U"第", U"部", field::volume, false},
    {U"第", U"册", field::volume, false},    {U"第", U"集", field::volume, false},
    {U"第", U"篇", field::volume, false},    {U"全", U"册", field::omnibus, false},
    {U"全", U"卷", field::omnibus, false},   {U"全", U"部", field::omnibus, false},
    {U"第", U"版", field::edition, false},   {U"volume", U"", field::volume, true},
    {U"vol.", U"", field::volume, true},     {U"vol", U"", field::volume, true},
    {U"part", U"", field::volume, true},     {U"book", U"", field::volume, true},
    {U"", U"edition", field::edition, true},
};

// The units of an extent: 1-129章.
constexpr std::u32string_view extent_units[] = {U"章", U"回", U"节", U"话"};
constexpr std::u32string_view range_marks[] = {U"-", U"~", U"到", U"至"};

// Where an author stands in a name: after a word (作者：X, by X), after the
// title (三体 - 刘慈欣) or before it in brackets ([刘慈欣]三体).
constexpr std::u32string_view author_prefixes[] = {U"作者:", U"著者:", U"by "};
constexpr std::u32string_view author_separators[] = {U" - ", U" — ", U" -- "};
struct bracket_pair {
  std::u32string_view open;
  std::u32string_view close;
};
constexpr bracket_pair author_brackets[] = {{U"[", U"]"}, {U"【", U"】"}};

// What an author's name may carry besides the name: a country in brackets
// before it ([美], (英)) and a role after it (著, 编著).
constexpr bracket_pair country_brackets[] = {{U"[", U"]"}, {U"(", U")"}, {U"【", U"】"}, {U"〔", U"〕"}};
constexpr std::u32string_view author_roles[] = {U"编著", U"主编", U"著", U"编", U"译", U"等"};

// Several authors in one value.
constexpr std::u32string_view author_splits[] = {U" und ", U" and ", U"&", U"、", U"；", U";"};

// Authors that name nobody (compared folded).
constexpr std::string_view unknown_authors[] = {"未知", "佚名", "匿名", "unknown", "administrator"};

// Titles that name no book (compared folded), the start of one that names a
// document instead, and extensions that make a title a file name.
constexpr std::string_view meaningless_titles[] = {"untitled", "无标题", "unknown", "未知"};
constexpr std::u32string_view document_title_starts[] = {U"microsoft word - "};
constexpr std::u32string_view file_extensions[] = {
    U"doc",  U"docx", U"pdf", U"txt", U"epub", U"mobi", U"azw", U"azw3", U"rtf", U"htm",
    U"html", U"indd", U"tex", U"odt", U"fb2",  U"djvu", U"wps", U"xml",  U"chm", U"md",
};

// Text handling --------------------------------------------------------------

char32_t lower_ascii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }
bool is_ascii_letter(char32_t c) { return lower_ascii(c) >= U'a' && lower_ascii(c) <= U'z'; }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'_'; }
bool is_letter(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}
// A letter or a digit of any script.
bool is_word_character(char32_t c) {
  if (is_letter(c)) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

std::string utf8_of(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
  return out;
}

// The code points of `text`, a byte that starts no valid sequence read as
// U+FFFD; at most longest_text bytes.
std::u32string code_points_of(std::string_view text) {
  text = text.substr(0, longest_text);
  std::u32string out;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t code = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                         static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    if (length <= 0) {
      out.push_back(U'\uFFFD');
      ++at;
    } else {
      out.push_back(static_cast<char32_t>(code));
      at += static_cast<std::size_t>(length);
    }
  }
  return out;
}

// utf8proc over valid UTF-8; `text` unchanged if it fails (it cannot on
// text made by utf8_of).
std::u32string mapped(std::u32string_view text, utf8proc_option_t options) {
  const std::string bytes = utf8_of(text);
  utf8proc_uint8_t* result = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                                   static_cast<utf8proc_ssize_t>(bytes.size()), &result, options);
  if (length < 0) return std::u32string(text);
  std::u32string out = code_points_of(std::string_view(reinterpret_cast<const char*>(result), length));
  std::free(result);
  return out;
}

constexpr auto nfc_options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
constexpr auto nfkc_options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT);
constexpr auto nfkc_casefold_options =
    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD);

void note(std::vector<std::string>& notes, std::u32string_view from, std::u32string_view to) {
  if (notes.size() >= most_folded_notes) return;
  std::string line = utf8_of(from) + "→" + utf8_of(to);
  if (std::find(notes.begin(), notes.end(), line) == notes.end()) notes.push_back(std::move(line));
}

// Whether normalising leaves `c` as it is whatever stands beside it: no
// decomposition and no composition with a neighbour (the Hangul jamo and
// syllables compose by rule, not by the table); with `folded`, no case
// folding either but ASCII's.
bool normal_alone(char32_t c, bool folded) {
  if (c < 0x80) return true;
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xAC00 && c <= 0xD7A3) || c > 0x10FFFF) return false;
  const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return property->decomp_seqindex == UINT16_MAX && (!folded || property->casefold_seqindex == UINT16_MAX) &&
         property->comb_index == UINT16_MAX && property->combining_class == 0;
}

// `text` in NFKC with Traditional characters made Simplified, each change
// of a character noted: the text every pattern below is matched in.
std::u32string working_text(std::string_view raw, std::vector<std::string>& notes) {
  const std::u32string composed = nfc(code_points_of(raw));
  std::u32string out;
  for (char32_t c : composed) {
    // A character with no decomposition at all is its own NFKC (most Han
    // characters, ASCII): utf8proc's round trip is needed only for the rest.
    const bool its_own =
        c < 0x80 || utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->decomp_seqindex == UINT16_MAX;
    const std::u32string compatible = its_own ? std::u32string(1, c) : mapped(std::u32string_view(&c, 1), nfkc_options);
    if (compatible != std::u32string_view(&c, 1)) note(notes, std::u32string_view(&c, 1), compatible);
    for (char32_t part : compatible) {
      const char32_t simple = simplified_of(part);
      if (simple != part) note(notes, std::u32string_view(&part, 1), std::u32string_view(&simple, 1));
      out.push_back(simple);
    }
  }
  return out;
}

bool matches_at(std::u32string_view text, std::size_t at, std::u32string_view pattern) {
  if (at > text.size() || text.size() - at < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (lower_ascii(text[at + i]) != lower_ascii(pattern[i])) return false;
  }
  return true;
}

std::size_t find_folded(std::u32string_view text, std::u32string_view pattern, std::size_t from = 0) {
  for (std::size_t at = from; at + pattern.size() <= text.size(); ++at) {
    if (matches_at(text, at, pattern)) return at;
  }
  return std::u32string_view::npos;
}

std::u32string_view trimmed(std::u32string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// A number in Arabic or Chinese numerals at `at`: its value as text and its
// length; length 0 when none starts there.
struct number_found {
  std::string value;
  std::size_t length = 0;
};

int chinese_digit(char32_t c) {
  constexpr std::u32string_view digits = U"零一二三四五六七八九";
  if (c == U'〇') return 0;
  if (c == U'两') return 2;
  const auto at = digits.find(c);
  return at == std::u32string_view::npos ? -1 : static_cast<int>(at);
}

int chinese_unit(char32_t c) {
  switch (c) {
    case U'十': return 10;
    case U'百': return 100;
    case U'千': return 1000;
    default: return 0;
  }
}

number_found number_at(std::u32string_view text, std::size_t at) {
  number_found found;
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end]) && end - at < 6) ++end;
  if (end > at) {
    std::size_t first = at;
    while (first + 1 < end && text[first] == U'0') ++first;
    found.value = utf8_of(text.substr(first, end - first));
    found.length = end - at;
    return found;
  }
  long total = 0;
  long pending = 0;
  while (end < text.size() && end - at < 8) {
    const int digit = chinese_digit(text[end]);
    const int unit = chinese_unit(text[end]);
    if (digit >= 0) {
      pending = digit;
    } else if (unit > 0) {
      total += (pending == 0 ? 1 : pending) * unit;
      pending = 0;
    } else {
      break;
    }
    ++end;
  }
  if (end == at) return found;
  found.value = std::to_string(total + pending);
  found.length = end - at;
  return found;
}

// The text being taken apart, and the facts found in it.
class title_parts {
 public:
  title_parts(std::u32string text, title_facts& facts) : text_(std::move(text)), facts_(facts) {
    for (const char32_t c : text_) note_present(c);
    note_present(U' ');  // what take_out leaves
  }

  std::u32string& text() { return text_; }

  // Takes text_[at, at + length) out, leaving a space so that its
  // neighbours stay apart.
  void take_out(std::size_t at, std::size_t length) {
    const std::u32string_view piece = trimmed(std::u32string_view(text_).substr(at, length));
    if (!piece.empty()) facts_.taken_out.push_back(utf8_of(piece));
    text_.erase(at, length);
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(at), U' ');
  }

  void set(field kind, std::string value) {
    std::string& slot = kind == field::volume    ? facts_.volume
                        : kind == field::extent  ? facts_.extent
                        : kind == field::omnibus ? facts_.omnibus
                                                 : facts_.edition;
    if (slot.empty()) slot = std::move(value);
  }

  void drop_noise() {
    for (std::u32string_view word : noise_words) {
      if (!may_hold(word)) continue;
      for (auto at = find_folded(text_, word); at != std::u32string::npos; at = find_folded(text_, word, at)) {
        take_out(at, word.size());
      }
    }
  }

  void take_extents() {
    for (std::size_t at = 0; at < text_.size(); ++at) {
      if (at > 0 && is_digit(text_[at - 1])) continue;
      std::size_t start = at;
      std::size_t cursor = at;
      if (text_[cursor] == U'第') ++cursor;
      const number_found first = number_at(text_, cursor);
      if (first.length == 0) continue;
      cursor += first.length;
      const auto* range = std::find_if(std::begin(range_marks), std::end(range_marks),
                                       [&](std::u32string_view mark) { return matches_at(text_, cursor, mark); });
      if (range == std::end(range_marks)) continue;
      cursor += range->size();
      const number_found last = number_at(text_, cursor);
      if (last.length == 0) continue;
      cursor += last.length;
      const auto* unit = std::find_if(std::begin(extent_units), std::end(extent_units),
                                      [&](std::u32string_view u) { return matches_at(text_, cursor, u); });
      if (unit == std::end(extent_units)) continue;
      cursor += unit->size();
      set(field::extent, first.value + "-" + last.value);
      take_out(start, cursor - start);
    }
  }

  void take_numbered_markers() {
    for (const numbered_marker& marker : numbered_markers) {
      if (!may_hold(marker.before) || !may_hold(marker.after)) continue;
      for (std::size_t at = 0; at < text_.size(); ++at) {
        if (marker.latin && at > 0 && is_ascii_letter(text_[at - 1])) continue;
        if (!matches_at(text_, at, marker.before)) continue;
        std::size_t cursor = at + marker.before.size();
        if (marker.latin) cursor = skip_spaces(cursor);
        const number_found number = number_at(text_, cursor);
        if (number.length == 0 || (marker.latin && !is_digit(text_[cursor]))) continue;
        if (marker.before.empty() && at > 0 && is_digit(text_[at - 1])) continue;
        cursor += number.length;
        if (marker.before.empty()) cursor = skip_ordinal(cursor);
        if (marker.latin && !marker.after.empty()) cursor = skip_spaces(cursor);
        if (!matches_at(text_, cursor, marker.after)) continue;
        cursor += marker.after.size();
        if (marker.latin && cursor < text_.size() && (is_ascii_letter(text_[cursor]) || is_digit(text_[cursor]))) {
          continue;
        }
        const std::string value = marker.kind == field::omnibus
                                      ? utf8_of(marker.before) + number.value + utf8_of(marker.after)
                                      : number.value;
        set(marker.kind, value);
        take_out(at, cursor - at);
      }
    }
  }

  void take_marker_words() {
    for (const marker_word& marker : marker_words) {
      if (!may_hold(marker.word)) continue;
      const bool latin = is_ascii_letter(marker.word.front());
      for (auto at = find_folded(text_, marker.word); at != std::u32string::npos;
           at = find_folded(text_, marker.word, at + 1)) {
        const std::size_t end = at + marker.word.size();
        if (latin &&
            ((at > 0 && is_ascii_letter(text_[at - 1])) || (end < text_.size() && is_ascii_letter(text_[end])))) {
          continue;
        }
        set(marker.kind, std::string(marker.value));
        take_out(at, marker.word.size());
      }
    }
  }

  // A year of 1800 to 2099 standing alone (2019, (2019), 2019年), when
  // something else is left for a title; not one inside a word (第2008号).
  void take_year() {
    for (std::size_t at = 0; at + 4 <= text_.size(); ++at) {
      if (at > 0 && is_word_character(text_[at - 1])) continue;
      if (!std::all_of(text_.begin() + at, text_.begin() + at + 4, is_digit)) continue;
      std::size_t end = at + 4;
      if (end < text_.size() && text_[end] == U'年') {
        ++end;
      } else if (end < text_.size() && is_word_character(text_[end])) {
        continue;
      }
      const std::u32string_view digits = std::u32string_view(text_).substr(at, 4);
      if (!(digits.starts_with(U"18") || digits.starts_with(U"19") || digits.starts_with(U"20"))) continue;
      std::u32string rest = text_;
      rest.erase(at, end - at);
      if (folded_key(rest).empty()) continue;
      facts_.year = utf8_of(digits);
      take_out(at, end - at);
      return;
    }
  }

  void take_authors() {
    // What other fields left at the end: 三体 - 刘慈欣 - 第二部.
    while (!text_.empty() && (is_space(text_.back()) || text_.back() == U'-' || text_.back() == U'—')) {
      text_.pop_back();
    }
    for (std::u32string_view prefix : author_prefixes) {
      if (!may_hold(prefix)) continue;
      const auto at = find_folded(text_, prefix);
      if (at == std::u32string::npos) continue;
      const bool by = prefix == U"by ";
      if (by && (at == 0 || !is_space(text_[at - 1]))) continue;
      const std::size_t start = at + prefix.size();
      std::size_t end = start;
      while (end < text_.size() && !is_open_bracket(text_[end])) ++end;
      // 作者： is taken out even with nothing after it.
      if (add_authors(std::u32string_view(text_).substr(start, end - start)) || !by) take_out(at, end - at);
      return;
    }
    for (std::u32string_view separator : author_separators) {
      const auto at = std::u32string_view(text_).rfind(separator);
      if (at == std::u32string::npos || at == 0) continue;
      const std::u32string_view after = std::u32string_view(text_).substr(at + separator.size());
      if (!std::any_of(after.begin(), after.end(), is_letter)) continue;  // 三体 - 2
      if (folded_key(std::u32string_view(text_).substr(0, at)).empty()) continue;
      if (add_authors(after)) take_out(at, text_.size() - at);
      return;
    }
    for (const bracket_pair& brackets : author_brackets) {
      const std::u32string_view text = trimmed(text_);
      if (!text.starts_with(brackets.open)) continue;
      const auto close = text.find(brackets.close);
      if (close == std::u32string_view::npos) continue;
      const std::size_t at = text.data() - text_.data();
      const std::u32string_view inside = text.substr(brackets.open.size(), close - brackets.open.size());
      if (folded_key(text.substr(close + brackets.close.size())).empty()) continue;
      if (add_authors(inside)) take_out(at, close + brackets.close.size());
      return;
    }
  }

  // 三体 下, 三体 2, 三体2: a volume at the end of what is left, after the
  // title.
  void take_trailing_volume() {
    std::u32string_view text = trimmed(text_);
    if (text.empty()) return;
    const std::size_t end = (text.data() - text_.data()) + text.size();
    const char32_t last = text.back();
    if ((last == U'上' || last == U'中' || last == U'下') && text.size() >= 2 && is_space(text[text.size() - 2])) {
      if (folded_key(text.substr(0, text.size() - 1)).empty()) return;
      set(field::volume, utf8_of(std::u32string_view(&last, 1)));
      take_out(end - 1, 1);
      return;
    }
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[text.size() - 1 - digits])) ++digits;
    if (digits == 0 || digits > 3 || digits == text.size()) return;
    const std::u32string_view before = text.substr(0, text.size() - digits);
    if (folded_key(before).empty()) return;
    // Catch-22: a number joined to the title by a hyphen is part of it.
    if (before.back() == U'-') return;
    set(field::volume, number_at(text, text.size() - digits).value);
    take_out(end - digits, digits);
  }

  // Authors found in `text`, added to the facts; false when it holds no
  // name at all.
  bool add_authors(std::u32string_view text) { return add_author_list(text, facts_); }

 private:
  // Which characters (ASCII lowered) the text held at first, by a hash of
  // each: a word with a character it never held cannot be found in it, and
  // the tables' words are looked for only where they may be. Taking out
  // only removes characters (and leaves a space), so this stays true.
  std::bitset<512> present_;
  static std::size_t present_bit(char32_t c) { return (lower_ascii(c) * 0x9E3779B1u >> 7) % 512; }
  void note_present(char32_t c) { present_.set(present_bit(c)); }
  bool may_hold(std::u32string_view word) const {
    return std::all_of(word.begin(), word.end(), [this](char32_t c) { return present_.test(present_bit(c)); });
  }

  static bool is_open_bracket(char32_t c) {
    return c == U'(' || c == U'[' || c == U'【' || c == U'《' || c == U'〔' || c == U'{';
  }

  std::size_t skip_spaces(std::size_t at) const {
    while (at < text_.size() && is_space(text_[at])) ++at;
    return at;
  }

  std::size_t skip_ordinal(std::size_t at) const {
    for (std::u32string_view suffix : {U"st", U"nd", U"rd", U"th"}) {
      if (matches_at(text_, at, suffix)) return at + suffix.size();
    }
    return at;
  }

  std::u32string text_;
  title_facts& facts_;
};

std::u32string_view without_country_and_role(std::u32string_view name) {
  name = trimmed(name);
  for (const bracket_pair& brackets : country_brackets) {
    if (!name.starts_with(brackets.open)) continue;
    const auto close = name.find(brackets.close);
    if (close != std::u32string_view::npos && close <= brackets.open.size() + 4) {
      name = trimmed(name.substr(close + brackets.close.size()));
    }
    break;
  }
  for (std::u32string_view role : author_roles) {
    if (name.ends_with(role) && name.size() >= role.size() + 2) {
      name = trimmed(name.substr(0, name.size() - role.size()));
      break;
    }
  }
  return name;
}

// "Herbert, Frank" as "Frank Herbert", so that both spellings fold alike.
std::u32string in_name_order(std::u32string_view name) {
  const auto comma = name.find(U',');
  if (comma == std::u32string_view::npos || name.find(U',', comma + 1) != std::u32string_view::npos ||
      !std::all_of(name.begin(), name.end(), [](char32_t c) { return c < 0x250; })) {
    return std::u32string(name);
  }
  std::u32string out(trimmed(name.substr(comma + 1)));
  out += U' ';
  out += trimmed(name.substr(0, comma));
  return out;
}

bool is_unknown_author(std::string_view key) {
  return key.empty() ||
         std::find(std::begin(unknown_authors), std::end(unknown_authors), key) != std::end(unknown_authors);
}

}  // namespace

// Shared with the tests of this file ------------------------------------------

std::u32string nfc(std::u32string_view text) {
  // Most names are in NFC already, and most of their characters cannot change.
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return normal_alone(c, false); })) {
    return std::u32string(text);
  }
  return mapped(text, nfc_options);
}

std::u32string nfkc_casefold(std::u32string_view text) {
  // Most titles need nothing but ASCII lowered: no round trip through
  // utf8proc and its allocations for them.
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return normal_alone(c, true); })) {
    std::u32string out(text);
    for (char32_t& c : out) c = lower_ascii(c);
    return out;
  }
  return mapped(text, nfkc_casefold_options);
}

std::string folded_key(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : nfkc_casefold(text)) {
    const char32_t simple = simplified_of(c);
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(simple))) {
      case UTF8PROC_CATEGORY_PC:
      case UTF8PROC_CATEGORY_PD:
      case UTF8PROC_CATEGORY_PS:
      case UTF8PROC_CATEGORY_PE:
      case UTF8PROC_CATEGORY_PI:
      case UTF8PROC_CATEGORY_PF:
      case UTF8PROC_CATEGORY_ZS:
      case UTF8PROC_CATEGORY_ZL:
      case UTF8PROC_CATEGORY_ZP:
      case UTF8PROC_CATEGORY_CC:
      case UTF8PROC_CATEGORY_CF:
      case UTF8PROC_CATEGORY_CS:
      case UTF8PROC_CATEGORY_CO:
      case UTF8PROC_CATEGORY_CN: continue;
      case UTF8PROC_CATEGORY_PO:
        // C# is not C.
        if (simple != U'#') continue;
        break;
      case UTF8PROC_CATEGORY_SM:
      case UTF8PROC_CATEGORY_SK:
        // Separators that are symbols; + stays (C++).
        if (simple == U'~' || simple == U'|' || simple == U'^' || simple == U'`' || simple == U'=') continue;
        break;
      default: break;
    }
    if (simple == U'\uFFFD') continue;
    out.push_back(simple);
  }
  return utf8_of(out);
}

bool add_author_list(std::u32string_view text, title_facts& facts) {
  std::vector<std::u32string_view> names{text};
  for (std::u32string_view split : author_splits) {
    std::vector<std::u32string_view> parts;
    for (std::u32string_view name : names) {
      for (auto at = find_folded(name, split); at != std::u32string_view::npos; at = find_folded(name, split)) {
        parts.push_back(name.substr(0, at));
        name.remove_prefix(at + split.size());
      }
      parts.push_back(name);
    }
    names = std::move(parts);
  }
  bool named = false;
  for (std::u32string_view part : names) {
    const std::u32string name = in_name_order(without_country_and_role(part));
    std::string key = folded_key(name);
    named = named || !key.empty();
    if (is_unknown_author(key) || facts.author_keys.size() >= most_authors) continue;
    if (std::find(facts.author_keys.begin(), facts.author_keys.end(), key) != facts.author_keys.end()) continue;
    facts.authors.push_back(utf8_of(trimmed(name)));
    facts.author_keys.push_back(std::move(key));
  }
  return named;
}

namespace {

title_facts fold_title(std::string_view raw, fact_source source) {
  title_facts facts;
  facts.source = source;
  title_parts parts(working_text(raw, facts.folded), facts);
  facts.title = utf8_of(trimmed(code_points_of(raw)));
  parts.drop_noise();
  parts.take_extents();
  parts.take_numbered_markers();
  parts.take_marker_words();
  parts.take_year();
  parts.take_authors();
  parts.take_trailing_volume();
  facts.title_key = folded_key(parts.text());
  return facts;
}

bool is_sane_title(std::string_view raw) {
  const std::u32string text = mapped(code_points_of(raw), nfkc_options);
  const std::u32string_view title = trimmed(text);
  for (std::u32string_view start : document_title_starts) {
    if (matches_at(title, 0, start)) return false;
  }
  const std::string key = folded_key(title);
  if (key.empty()) return false;
  if (std::find(std::begin(meaningless_titles), std::end(meaningless_titles), key) != std::end(meaningless_titles)) {
    return false;
  }
  const auto dot = title.rfind(U'.');
  if (dot != std::u32string_view::npos && dot > 0) {
    const std::u32string_view extension = title.substr(dot + 1);
    for (std::u32string_view known : file_extensions) {
      if (extension.size() == known.size() && matches_at(extension, 0, known)) return false;
    }
  }
  return true;
}

}  // namespace

title_facts fold_file_name(std::string_view stem) { return fold_title(stem, fact_source::file_name); }

title_facts fold_metadata(const book_metadata& metadata) {
  title_facts facts;
  if (is_sane_title(metadata.title)) {
    facts = fold_title(metadata.title, metadata.source);
  } else {
    facts.title = metadata.title;
  }
  facts.source = metadata.source;
  for (const std::string& author : metadata.authors) {
    if (facts.author_keys.size() >= most_authors) break;
    std::vector<std::string> unused;
    add_author_list(working_text(author, unused), facts);
  }
  return facts;
}

}  // namespace bookcull::books
