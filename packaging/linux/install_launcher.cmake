# Writes one menu launcher when installing, so that it names the program
# where it went (`cmake --install --prefix` included). The install code run
# before this sets BOOKCULL_FIRST, BOOKCULL_PROGRAM (the installed program),
# BOOKCULL_LAUNCHER_IN, BOOKCULL_LAUNCHER (where to write it first) and
# BOOKCULL_APPLICATIONS (where it goes).
#
# In a launcher's Exec line an argument is quoted with double quotes, inside
# which '"', '`', '$' and '\' take a backslash; the file's own string escapes
# then double every backslash, and '%' starts a field code unless doubled.
if(BOOKCULL_PROGRAM MATCHES "[\n\r]")
  message(FATAL_ERROR "A launcher cannot name a program whose path holds a line break: ${BOOKCULL_PROGRAM}")
endif()
set(program "${BOOKCULL_PROGRAM}")
string(REPLACE "\\" "\\\\\\\\" program "${program}")
string(REPLACE "\"" "\\\\\"" program "${program}")
string(REPLACE "`" "\\\\`" program "${program}")
string(REPLACE "$" "\\\\$" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(BOOKCULL_EXEC "\"${program}\"")
# A copy of its own for each place installed to, so that two installs from
# one build at the same time (the tests make them) never write one file.
string(MD5 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(launcher_folder "${BOOKCULL_LAUNCHER}" DIRECTORY)
get_filename_component(launcher_name "${BOOKCULL_LAUNCHER}" NAME)
set(launcher "${launcher_folder}/${place}/${launcher_name}")
configure_file("${BOOKCULL_LAUNCHER_IN}" "${launcher}" @ONLY)
file(INSTALL DESTINATION "${BOOKCULL_APPLICATIONS}" TYPE FILE FILES "${launcher}")
