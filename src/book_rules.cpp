/*
 * Hands the --similar stage one constant table that points each book rule at its function in
 * src/books, built once and shared by every caller.
 */
#include "book_rules.h"

#include "books/metadata.h"
#include "books/similar.h"
#include "books/title_key.h"

namespace bookcull {

const book_rules& program_book_rules() {
  static constexpr book_rules kRules{
      .fold_file_name = books::fold_file_name,
      .read_metadata = books::read_metadata,
      .fold_metadata = books::fold_metadata,
      .identifiers_of = books::identifiers_of,
      .find_similar_sets = books::find_similar_sets,
  };
  return kRules;
}

}  // namespace bookcull
