// The rules of books the programs follow with --similar: the name folding,
// the metadata readers and the judgement of src/books.
#pragma once

#include "similar_stage.h"

namespace bookcull {

const book_rules& program_book_rules();

}  // namespace bookcull
