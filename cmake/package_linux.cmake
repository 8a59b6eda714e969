# What a Linux install lays down and the Debian package made of it: the two
# programs under names of their own, the desktop module, the launchers and
# the icon, the manual pages and the completion made from --help, the
# licence, changelog and documents (included by packaging/CMakeLists.txt).

# Installed, the two builds get names of their own, and each a launcher for
# the desktop's menu (run in a terminal, where it prints its lines), with the
# program's icon.
include(GNUInstallDirs)
install(TARGETS bookcull_gtk LIBRARY DESTINATION lib/bookcull)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/bookcull.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(build IN ITEMS epub-first mobi-first)
  string(REPLACE "-" "_" target "bookcull_${build}")
  string(REGEX REPLACE "-first$" "" BOOKCULL_FIRST "${build}")
  string(TOUPPER "${BOOKCULL_FIRST}" BOOKCULL_FIRST)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME bookcull-${build})
  # Stripped as installed targets are (`--strip`, CPack), which a renamed
  # program is not by itself.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
      execute_process(COMMAND \"${CMAKE_STRIP}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bookcull-${build}\")
    endif()
  ")
  install(CODE "
    set(BOOKCULL_FIRST \"${BOOKCULL_FIRST}\")
    set(BOOKCULL_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bookcull-${build}\")
    set(BOOKCULL_LAUNCHER_IN \"${PROJECT_SOURCE_DIR}/packaging/linux/bookcull.desktop.in\")
    set(BOOKCULL_LAUNCHER \"${CMAKE_BINARY_DIR}/launchers/bookcull-${build}.desktop\")
    set(BOOKCULL_APPLICATIONS \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  ")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/linux/install_launcher.cmake)
endforeach()
# And one for folders, offered by file managers in a folder's "open with"
# list: the EPUB-first build with -i on that folder.
install(CODE "
  set(BOOKCULL_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bookcull-epub-first\")
  set(BOOKCULL_LAUNCHER_IN \"${PROJECT_SOURCE_DIR}/packaging/linux/bookcull-folder.desktop.in\")
  set(BOOKCULL_LAUNCHER \"${CMAKE_BINARY_DIR}/launchers/bookcull-folder.desktop\")
  set(BOOKCULL_APPLICATIONS \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/linux/install_launcher.cmake)

# A manual page for each installed name and the bash completion of both,
# made from the built programs' --help (packaging/linux/from_help.sh), so
# that they list the options the help lists.
set(from_help sh ${PROJECT_SOURCE_DIR}/packaging/linux/from_help.sh)
set(from_help_sources
  ${PROJECT_SOURCE_DIR}/packaging/linux/from_help.sh
  ${PROJECT_SOURCE_DIR}/packaging/linux/help.awk)
set(BOOKCULL_MANUAL_DIR ${CMAKE_BINARY_DIR}/man)
set(BOOKCULL_COMPLETION ${CMAKE_BINARY_DIR}/completion/bookcull.bash)
set(from_help_outputs ${BOOKCULL_COMPLETION})
foreach(build IN ITEMS epub-first mobi-first)
  string(REPLACE "-" "_" target "bookcull_${build}")
  string(REGEX REPLACE "-first$" "" first "${build}")
  string(TOUPPER "${first}" first)
  if(build STREQUAL "epub-first")
    set(other mobi-first)
  else()
    set(other epub-first)
  endif()
  set(page ${BOOKCULL_MANUAL_DIR}/bookcull-${build}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BOOKCULL_MANUAL_DIR}
    COMMAND ${from_help} man $<TARGET_FILE:${target}> bookcull-${build} ${PROJECT_VERSION}
            "同名的电子书只保留一本 (${first} 优先)" bookcull-${other} ${page}
    DEPENDS ${target} ${from_help_sources}
    VERBATIM)
  list(APPEND from_help_outputs ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion looks for a command's completion under its name.
  install(FILES ${BOOKCULL_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME bookcull-${build})
endforeach()
add_custom_command(OUTPUT ${BOOKCULL_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
  COMMAND ${from_help} completion $<TARGET_FILE:bookcull_epub_first>
          ${PROJECT_SOURCE_DIR}/packaging/linux/bookcull.bash.in ${BOOKCULL_COMPLETION}
          bookcull-epub-first bookcull-mobi-first
  DEPENDS bookcull_epub_first ${from_help_sources} ${PROJECT_SOURCE_DIR}/packaging/linux/bookcull.bash.in
  VERBATIM)

# The licence and a one-entry changelog, where Debian keeps them, and the
# user's documents.
set(BOOKCULL_PACKAGE_MAINTAINER "bookcull contributors <bookcull@invalid>" CACHE STRING
    "Who the Debian package names as its maintainer (\"name <address>\")")
string(TIMESTAMP changelog_day "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog
  "bookcull (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the bookcull source tree at version ${PROJECT_VERSION}.\n\n"
  " -- ${BOOKCULL_PACKAGE_MAINTAINER}  ${changelog_day}\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog)
list(APPEND from_help_outputs ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/safety.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
add_custom_target(bookcull_from_help ALL DEPENDS ${from_help_outputs})

# The Debian package (`make package`, or `--target package`): all of the
# above under /usr. CPack installs into its staging folder as DESTDIR with
# the prefix /usr, so the launchers, written at install time, name
# /usr/bin (tests/package_check.sh checks it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bookcull)
set(CPACK_PACKAGE_VENDOR "bookcull contributors")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BOOKCULL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prune duplicate e-books by name, keeping one format")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "bookcull walks a folder tree and treats files whose names are equal once"
  "the extension is taken off as one book in several copies or formats. Of"
  "each set it keeps one file, the best format by a fixed preference table"
  "(EPUB first in bookcull-epub-first, MOBI first in bookcull-mobi-first),"
  "and deletes the others, moves them to the trash (--trash) or only lists"
  "them (--dry-run). Every file type takes part unless --books-only is"
  "given: look first on a tree that holds more than books.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What the package depends on, from the built files (dpkg-shlibdeps): the
# programs' libraries are needed, the modules' (the toolkit, GIO) only
# recommended, since the programs run without them.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/linux/debian_dependencies.cmake)
set(CPACK_BOOKCULL_PROGRAMS ${CMAKE_BINARY_DIR}/epub-first/bookcull ${CMAKE_BINARY_DIR}/mobi-first/bookcull)
set(CPACK_BOOKCULL_MODULES
  ${CMAKE_BINARY_DIR}/lib/bookcull/bookcull-gtk${CMAKE_SHARED_MODULE_SUFFIX})
set(CPACK_BOOKCULL_WORK ${CMAKE_BINARY_DIR}/debian-dependencies)
include(CPack)
