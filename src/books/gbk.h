// GBK (Windows 936), the encoding of many Chinese documents, which also
// covers GB2312: the code point of a two-byte sequence, from a table made
// at build time from glibc's GBK charmap.
#pragma once

namespace bookcull::books {

// 0 when GBK gives the two bytes no character.
char32_t gbk_code_point(unsigned char lead, unsigned char trail);

inline bool is_gbk_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace bookcull::books
