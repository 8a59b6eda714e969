// The parsers the fuzzers drive, each fed one input as bytes: the same
// entries for the libFuzzer targets (built with clang) and for the test
// that replays the seed corpus and the inputs that once failed (built with
// the normal compiler).
#pragma once

#include <span>
#include <string_view>

namespace bookcull::fuzz {

struct fuzz_parser {
  std::string_view name;  // also the corpus's folder, tests/fuzz_corpus/<name>
  void (*feed)(std::string_view input);
};

// zip_directory, package_document, mobi, pdf, fb2.
std::span<const fuzz_parser> fuzz_parsers();

}  // namespace bookcull::fuzz
