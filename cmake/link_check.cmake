# Whether each library links on its own: a program is linked from all of
# the library's objects (taken whole, not only those something calls) and
# from the libraries it declares, and nothing else. A symbol that a library
# uses without declaring the library that defines it leaves the link
# undefined, and the check fails.
#
# bookcull_link_check(<library>...) makes a target link_check_<library> for
# each, outside the default build, and a test, labelled unit, that builds
# them all.
function(bookcull_link_check)
  set(checks)
  foreach(library IN LISTS ARGN)
    set(check link_check_${library})
    add_executable(${check} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/link_check/nothing.cpp)
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    target_link_options(${check} PRIVATE -Wl,--no-undefined)
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/link-check)
    list(APPEND checks ${check})
  endforeach()
  # One build of them all: two builds at once in one build folder would
  # trip over each other.
  add_test(NAME LibrariesLinkAlone COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${checks})
  set_tests_properties(LibrariesLinkAlone PROPERTIES LABELS unit RUN_SERIAL TRUE TIMEOUT 300)
endfunction()
