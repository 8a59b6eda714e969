# What a Windows build packs: the zip and the NSIS installer of the same
# files (included by packaging/CMakeLists.txt).

# The zip for Windows users: both builds, each in its own folder, a read-me
# and the licence (`cmake --build DIR --target package`).
install(TARGETS bookcull_epub_first RUNTIME DESTINATION epub-first)
install(TARGETS bookcull_mobi_first RUNTIME DESTINATION mobi-first)
# Beside each build, a double-click that runs it with -i and keeps its
# window open (CR LF, as cmd reads it best).
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/preview-confirm.cmd ${CMAKE_BINARY_DIR}/preview-confirm.cmd
               NEWLINE_STYLE CRLF)
foreach(build IN ITEMS epub-first mobi-first)
  install(FILES ${CMAKE_BINARY_DIR}/preview-confirm.cmd DESTINATION ${build} RENAME "预览后确认.cmd")
endforeach()
# The read-me with CR LF line ends, as every Windows tool shows it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
# xxHash is compiled into the programs: its licence (BSD-2-Clause) goes
# along, as it stands at the head of its header.
file(READ ${BOOKCULL_XXHASH_HEADER} xxhash_header)
string(FIND "${xxhash_header}" "*/" xxhash_notice_end)
string(SUBSTRING "${xxhash_header}" 0 ${xxhash_notice_end} xxhash_notice)
string(REGEX REPLACE "^/\\*[^\n]*\n" "" xxhash_notice "${xxhash_notice}")
string(REGEX REPLACE "\n \\* ?" "\n" xxhash_notice "\n${xxhash_notice}")
string(REGEX REPLACE "^\n \\* ?" "" xxhash_notice "${xxhash_notice}")
string(STRIP "${xxhash_notice}" xxhash_notice)
string(REPLACE "\n" "\r\n" xxhash_notice "${xxhash_notice}\n")
file(WRITE ${CMAKE_BINARY_DIR}/xxHash-LICENSE.txt "${xxhash_notice}")
install(FILES ${CMAKE_BINARY_DIR}/xxHash-LICENSE.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME bookcull-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installer beside the zip (`--target installer`): the same files,
# installed per user with Start-menu entries, a right-click entry for
# folders and an uninstaller (packaging/windows/installer.nsi), made by
# NSIS (Debian nsis) into build/windows/bookcull-<version>-win64-setup.exe.
# What it packs is the zip's tree, installed stripped into installer-files/.
# The settings file names them, so that the tests can make another
# installer of them (with another VERSION and OUTFILE).
find_program(BOOKCULL_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
set(BOOKCULL_INSTALLER ${CMAKE_BINARY_DIR}/bookcull-${PROJECT_VERSION}-win64-setup.exe)
set(installer_files ${CMAKE_BINARY_DIR}/installer-files)
set(BOOKCULL_INSTALLER_SETTINGS ${CMAKE_BINARY_DIR}/installer-settings.nsh)
file(WRITE ${BOOKCULL_INSTALLER_SETTINGS}
  "!ifndef VERSION\n!define VERSION \"${PROJECT_VERSION}\"\n!endif\n"
  "!ifndef OUTFILE\n!define OUTFILE \"${BOOKCULL_INSTALLER}\"\n!endif\n"
  "!define STAGED \"${installer_files}\"\n"
  "!define ICON \"${PROJECT_SOURCE_DIR}/packaging/icons/bookcull.ico\"\n")
if(BOOKCULL_MAKENSIS)
  set(make_installer ${BOOKCULL_MAKENSIS} -INPUTCHARSET UTF8 -V2 -DSETTINGS=${BOOKCULL_INSTALLER_SETTINGS}
      ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi)
else()
  set(make_installer ${CMAKE_COMMAND} -E echo "makensis was not found: install the Debian package nsis" &&
      ${CMAKE_COMMAND} -E false)
endif()
add_custom_command(OUTPUT ${BOOKCULL_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${installer_files}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${installer_files} --strip
  COMMAND ${make_installer}
  DEPENDS bookcull_epub_first bookcull_mobi_first
          ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          ${PROJECT_SOURCE_DIR}/packaging/windows/preview-confirm.cmd
          ${PROJECT_SOURCE_DIR}/packaging/icons/bookcull.ico
  VERBATIM)
add_custom_target(installer DEPENDS ${BOOKCULL_INSTALLER})
