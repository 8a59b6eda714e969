// The pieces of the title folding that the metadata side and the tests use
// beside fold_file_name and fold_metadata.
#pragma once

#include <string>
#include <string_view>

#include "books/book_facts.h"

namespace bookcull::books {

// `text` as a key: NFKC, case folded, Traditional made Simplified, every
// punctuation mark, bracket, space and control character left out ("C#" and
// "C++" keep their signs).
std::string folded_key(std::u32string_view text);

// The authors named in `text` (split at "und", "and", "&", "、", "；", ";";
// a country in brackets before a name and a role after it left off; nobody's
// names such as 未知 or Unknown left out) added to facts.authors and
// facts.author_keys, each once. False when none of them names anyone.
bool add_author_list(std::u32string_view text, title_facts& facts);

// An ISBN-10 or ISBN-13 with its check digit right, as ISBN-13 ("0-441-01359-7"
// → "9780441013593", "urn:isbn:978…" too); empty otherwise.
std::string valid_isbn13(std::string_view text);

// An ASIN: ten letters and digits, a letter among them; empty otherwise.
std::string valid_asin(std::string_view text);

}  // namespace bookcull::books
