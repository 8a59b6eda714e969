# Writes the table of Traditional Chinese characters and their Simplified
# forms that the title keys fold by, from Unihan's kSimplifiedVariant
# (Debian's unicode-data): run at build time on the build machine, for every
# build (cmake -DUNIHAN_VARIANTS=<Unihan_Variants.txt[.bz2]> -DOUTPUT=<file>
# -P simplified_table.cmake).
#
# A character whose variants include itself is already in use as a
# Simplified character (著, 乾, 夥): it stays as it is. Otherwise it maps to
# its first Simplified variant. The output is one {traditional, simplified}
# pair of code points per line, sorted by the first, for a binary search.
cmake_minimum_required(VERSION 3.25)

if(NOT UNIHAN_VARIANTS OR NOT OUTPUT)
  message(FATAL_ERROR "simplified_table.cmake needs -DUNIHAN_VARIANTS=... and -DOUTPUT=...")
endif()

set(variants "${UNIHAN_VARIANTS}")
if(variants MATCHES "\\.bz2$")
  find_program(BZIP2 bzip2 REQUIRED)
  set(variants "${OUTPUT}.Unihan_Variants.txt")
  execute_process(COMMAND ${BZIP2} -dc "${UNIHAN_VARIANTS}" OUTPUT_FILE "${variants}" RESULT_VARIABLE unpacked)
  if(NOT unpacked EQUAL 0)
    message(FATAL_ERROR "bzip2 could not read ${UNIHAN_VARIANTS}")
  endif()
endif()
file(STRINGS "${variants}" lines REGEX "^U\\+[0-9A-F]+\tkSimplifiedVariant\t")

set(pairs "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^U\\+([0-9A-F]+)\tkSimplifiedVariant\t(.*)$")
    continue()
  endif()
  set(traditional "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" simplified_forms "${CMAKE_MATCH_2}")
  if("U+${traditional}" IN_LIST simplified_forms)
    continue()
  endif()
  list(GET simplified_forms 0 simplified)
  string(REGEX REPLACE "^U\\+" "" simplified "${simplified}")
  # Six hex digits each, so that the text sort is the numeric one.
  string(LENGTH "${traditional}" digits)
  math(EXPR padding "6 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  list(APPEND pairs "${zeros}${traditional} ${simplified}")
endforeach()
list(SORT pairs)
list(LENGTH pairs count)
if(count LESS 2000)
  message(FATAL_ERROR "Only ${count} Traditional characters in ${UNIHAN_VARIANTS}: not the Unihan data expected")
endif()

set(text "// Made at build time from Unihan's kSimplifiedVariant by cmake/simplified_table.cmake.\n")
foreach(pair IN LISTS pairs)
  string(REPLACE " " ", 0x" pair "${pair}")
  string(APPEND text "{0x${pair}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new" "${OUTPUT}.Unihan_Variants.txt")
