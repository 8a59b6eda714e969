#include <string>
#include <string_view>

#include "books/title_key.h"
#include "books/title_text.h"

namespace bookcull::books {

namespace {

// Identifier texts are untrusted: longer ones are no ISBN or ASIN anyway.
constexpr std::size_t longest_identifier_text = 64;

// What may stand before an identifier's characters ("urn:isbn:",
// "ISBN 978-…", "asin:"), taken off in this order, in any case.
constexpr std::string_view identifier_prefixes[] = {"urn:", "isbn", "asin", "amazon", "mobi-asin", ":"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The identifier's letters and digits in upper case, without its prefixes,
// hyphens and spaces.
std::string identifier_characters(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, longest_identifier_text)) {
    if (c != '-' && c != ' ' && c != '\t') out.push_back(upper(c));
  }
  bool removed = true;
  while (removed) {
    removed = false;
    for (std::string_view prefix : identifier_prefixes) {
      std::string upper_prefix;
      for (char c : prefix) upper_prefix.push_back(upper(c));
      if (out.starts_with(upper_prefix)) {
        out.erase(0, upper_prefix.size());
        removed = true;
      }
    }
  }
  return out;
}

char isbn13_check_digit(std::string_view first_twelve) {
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (first_twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace

std::string valid_isbn13(std::string_view text) {
  const std::string characters = identifier_characters(text);
  if (characters.size() == 13) {
    for (char c : characters) {
      if (!is_digit(c)) return {};
    }
    if (!characters.starts_with("978") && !characters.starts_with("979")) return {};
    return isbn13_check_digit(characters) == characters[12] ? characters : std::string();
  }
  if (characters.size() == 10) {
    int sum = 0;
    for (std::size_t i = 0; i < 10; ++i) {
      const char c = characters[i];
      int value = 0;
      if (is_digit(c)) {
        value = c - '0';
      } else if (c == 'X' && i == 9) {
        value = 10;
      } else {
        return {};
      }
      sum += value * static_cast<int>(10 - i);
    }
    if (sum % 11 != 0) return {};
    std::string isbn13 = "978" + characters.substr(0, 9);
    isbn13.push_back(isbn13_check_digit(isbn13));
    return isbn13;
  }
  return {};
}

// An ASIN: ten letters and digits with a letter among them (all digits, or
// nine digits and an X, would be an ISBN-10); empty otherwise. A UUID, as
// some books carry where an ASIN belongs, is none.
std::string valid_asin(std::string_view text) {
  const std::string characters = identifier_characters(text);
  if (characters.size() != 10) return {};
  bool letter = false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char c = characters[i];
    if (c >= 'A' && c <= 'Z') {
      if (!(c == 'X' && i == 9)) letter = true;
    } else if (!is_digit(c)) {
      return {};
    }
  }
  return letter ? characters : std::string();
}

book_identifiers identifiers_of(const book_metadata& metadata) {
  book_identifiers identifiers;
  identifiers.source = metadata.source;
  for (const std::string& text : metadata.identifier_texts) {
    if (identifiers.isbn13.empty()) identifiers.isbn13 = valid_isbn13(text);
    if (identifiers.asin.empty()) identifiers.asin = valid_asin(text);
  }
  return identifiers;
}

}  // namespace bookcull::books
