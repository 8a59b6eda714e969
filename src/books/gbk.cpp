/*
 * Maps a GBK two-byte sequence to its code point through a table compiled into the binary.
 */
#include "books/gbk.h"

#include <array>
#include <cstdint>

namespace bookcull::books {

namespace {

constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrails = 0xFE - kFirstTrail + 1;

constexpr std::array<std::uint16_t, 126 * kTrails> kTable = {
#include "gbk_table.inc"
};

}  // namespace

char32_t gbk_code_point(unsigned char lead, unsigned char trail) {
  if (!is_gbk_lead_byte(lead) || trail < kFirstTrail || trail > 0xFE) return 0;
  // Rows are lead bytes 0x81 to 0xFE and columns are trail bytes 0x40 to 0xFE, 191 to a row. Lead
  // 0x82 with trail 0x41 is entry 191 + 1 = 192. Bytes out of range give 0 before any indexing.
  return kTable[(lead - 0x81u) * kTrails + (trail - kFirstTrail)];
}

}  // namespace bookcull::books
