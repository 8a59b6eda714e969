// One libFuzzer target: BOOKCULL_FUZZ_PARSER names the parser it drives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The parser is chosen once, on the first input, by matching BOOKCULL_FUZZ_PARSER against the
  // names from fuzz_parsers(); every later input reuses that pointer.
  static const auto* parser = [] {
    for (const auto& candidate : bookcull::fuzz::fuzz_parsers()) {
      if (candidate.name == BOOKCULL_FUZZ_PARSER) return &candidate;
    }
    return static_cast<const bookcull::fuzz::fuzz_parser*>(nullptr);
  }();
  parser->feed(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
