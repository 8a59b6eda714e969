// One run of bookcull, from the folder question to the opened folder.
#pragma once

#include "keeper.h"
#include "run_options.h"
#include "platform/platform.h"

namespace bookcull {

struct book_rules;

// Asks for a folder (or takes the one given in `chosen`), keeps one file of
// every set of files sharing a base name (chosen by `formats`), deletes
// the others and opens the folder, as far as `chosen` lets it. Returns the
// program's exit status. `books`: the rules of books that --similar
// follows.
int run(platform& os, const format_table& formats, const run_options& chosen = {}, const book_rules* books = nullptr);

}  // namespace bookcull
