/*
 * Runs zlib's inflate into a string that grows by doubling up to one byte past the limit, so the
 * output stays bounded however much the input expands.
 */
#include "books/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace bookcull::books {

std::optional<std::string> inflate_bounded(std::string_view deflated, std::size_t limit, deflate_wrapping wrapping,
                                           bool partial_ok) {
  // z_stream counts bytes in uInt, so larger inputs or limits are refused rather than cut.
  if (deflated.size() > std::numeric_limits<uInt>::max() || limit >= std::numeric_limits<uInt>::max()) {
    return std::nullopt;
  }
  z_stream stream{};
  // Negative window bits make zlib read bare deflate with no header or checksum.
  if (inflateInit2(&stream, wrapping == deflate_wrapping::raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) return std::nullopt;
  // One byte beyond the limit tells a stream that ends exactly at the limit
  // from one that goes on.
  std::string out(std::min<std::size_t>(limit + 1, std::max<std::size_t>(deflated.size() * 4, 4096)), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  int status = Z_OK;
  while (true) {
    // When the buffer is full, stop if it already holds limit + 1 bytes; otherwise double it,
    // capped at limit + 1. With limit 10000 and a 1000-byte input, it starts at 4096 bytes and
    // grows to 8192, then to 10001.
    if (stream.total_out == out.size()) {
      if (out.size() > limit) break;
      out.resize(std::min<std::size_t>(limit + 1, out.size() * 2));
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK) break;
    if (stream.avail_in == 0 && stream.avail_out != 0) break;  // all input taken, no end seen
  }
  const std::size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (produced > limit) return std::nullopt;
  const bool ended = status == Z_STREAM_END;
  // Z_OK or Z_BUF_ERROR means the input ran out before the stream's end. Such output is kept only
  // when partial_ok is set. Any other status, such as a data error, fails.
  const bool cut_short = status == Z_OK || status == Z_BUF_ERROR;
  if (!ended && !(partial_ok && cut_short)) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace bookcull::books
