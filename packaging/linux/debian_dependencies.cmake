# Read by CPack before it makes the Debian package: fills in Depends with
# the shared libraries of the programs and Recommends with those of the
# module (the toolkit, for the folder dialog and the file manager), which the
# programs load only when they can, working without them. dpkg-shlibdeps
# names the packages and versions, and leaves out of Recommends what Depends
# already has.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(NOT dpkg_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to make the Debian package")
  endif()
  set(arguments -O)
  foreach(file IN LISTS CPACK_BOOKCULL_PROGRAMS)
    list(APPEND arguments -e${file})
  endforeach()
  list(APPEND arguments -dRecommends)
  foreach(file IN LISTS CPACK_BOOKCULL_MODULES)
    list(APPEND arguments -e${file})
  endforeach()
  # dpkg-shlibdeps wants to run in a source package: an empty one will do.
  file(MAKE_DIRECTORY "${CPACK_BOOKCULL_WORK}/debian")
  file(TOUCH "${CPACK_BOOKCULL_WORK}/debian/control")
  execute_process(COMMAND ${dpkg_shlibdeps} ${arguments}
                  WORKING_DIRECTORY "${CPACK_BOOKCULL_WORK}"
                  OUTPUT_VARIABLE fields ERROR_VARIABLE warnings RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${warnings}")
  endif()
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" ignored "${fields}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  string(REGEX MATCH "shlibs:Recommends=([^\n]*)" ignored "${fields}")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
  if(NOT CPACK_DEBIAN_PACKAGE_DEPENDS)
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${fields}${warnings}")
  endif()
endif()
