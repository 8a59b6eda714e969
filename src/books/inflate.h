// Inflating deflated bytes (a zip entry, a PDF stream) into a buffer of
// bounded size, so that a small input that inflates without end costs no
// more than the bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bookcull::books {

enum class deflate_wrapping : unsigned char {
  raw,   // bare deflate, as in a zip
  zlib,  // with the zlib header and checksum, as PDF's FlateDecode
};

// The inflated bytes, or nullopt when they would exceed `limit`, the input
// is not deflate, or it ends before its last block (unless `partial_ok`,
// when what was inflated before the end is given).
std::optional<std::string> inflate_bounded(std::string_view deflated, std::size_t limit, deflate_wrapping wrapping,
                                           bool partial_ok = false);

}  // namespace bookcull::books
