# Turns glibc's GBK charmap (/usr/share/i18n/charmaps/GBK.gz, unpacked) into
# the body of a C++ array: the code point of each two-byte sequence, lead
# byte 0x81-0xFE by trail byte 0x40-0xFE, 0 where GBK has none.
function hex(text,    i, value) {
  value = 0
  text = toupper(text)
  for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
  return value
}
/^<U[0-9A-Fa-f]+>[ \t]+\/x[0-9a-f][0-9a-f]\/x[0-9a-f][0-9a-f]/ {
  split($1, unicode, /[<>U]+/)
  split($2, bytes, "/x")
  lead = hex(bytes[2]); trail = hex(bytes[3])
  if (lead >= 129 && lead <= 254 && trail >= 64 && trail <= 254) table[(lead - 129) * 191 + trail - 64] = hex(unicode[2])
}
END {
  for (slot = 0; slot < 126 * 191; slot++) {
    printf "%d,", (slot in table) ? table[slot] : 0
    if (slot % 24 == 23) printf "\n"
  }
  printf "\n"
}
