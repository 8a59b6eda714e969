# A library that Debian ships but builds for no MinGW target is compiled for
# the Windows build from Debian's own source package: fetched once at
# configure time with apt-get, through a sources list of this build's own
# (the system's apt configuration is neither read for sources nor changed),
# and unpacked into a cache that later configures reuse without a network.
#
#   bookcull_debian_source(<package> <dir-var>)
#
# sets <dir-var> to the unpacked source tree of the Debian source package
# <package>, with Debian's patches applied (dpkg-source -x).
#
# BOOKCULL_DEBIAN_SOURCES_DIR is the cache (by default build/debian-sources
# in the source tree, shared by every build folder); BOOKCULL_DEBIAN_SUITE
# and BOOKCULL_DEBIAN_MIRROR say where the sources come from.
set(BOOKCULL_DEBIAN_SOURCES_DIR "${CMAKE_SOURCE_DIR}/build/debian-sources" CACHE PATH
    "Where Debian source packages for the Windows build are fetched and unpacked")
set(BOOKCULL_DEBIAN_MIRROR "http://deb.debian.org/debian" CACHE STRING
    "The Debian archive that source packages for the Windows build come from")
set(BOOKCULL_DEBIAN_SUITE "bookworm" CACHE STRING
    "The Debian suite that source packages for the Windows build come from")

function(bookcull_debian_source package dir_var)
  set(cache "${BOOKCULL_DEBIAN_SOURCES_DIR}")
  set(unpacked "${cache}/${package}/source")
  set(done_mark "${cache}/${package}/unpacked")
  if(EXISTS "${done_mark}")
    set(${dir_var} "${unpacked}" PARENT_SCOPE)
    return()
  endif()

  file(MAKE_DIRECTORY "${cache}")
  # Two configures at once (the Linux and the Windows build) fetch one after
  # the other; the second then finds the first one's tree.
  file(LOCK "${cache}/lock" GUARD FUNCTION TIMEOUT 600)
  if(EXISTS "${done_mark}")
    set(${dir_var} "${unpacked}" PARENT_SCOPE)
    return()
  endif()

  find_program(BOOKCULL_APT_GET apt-get NO_CMAKE_FIND_ROOT_PATH)
  find_program(BOOKCULL_DPKG_SOURCE dpkg-source NO_CMAKE_FIND_ROOT_PATH)
  if(NOT BOOKCULL_APT_GET OR NOT BOOKCULL_DPKG_SOURCE)
    message(FATAL_ERROR "Fetching the Debian source package ${package} needs apt-get and dpkg-source "
                        "(Debian packages apt and dpkg-dev)")
  endif()

  # apt's own state for this: a sources list with the one deb-src line, the
  # lists and caches beside it.
  set(apt "${cache}/apt")
  file(MAKE_DIRECTORY "${apt}/lists/partial" "${apt}/cache/archives/partial" "${apt}/sources.list.d"
       "${apt}/preferences.d")
  file(WRITE "${apt}/sources.list" "deb-src ${BOOKCULL_DEBIAN_MIRROR} ${BOOKCULL_DEBIAN_SUITE} main\n")
  set(apt_options
    -o "Dir::Etc::SourceList=${apt}/sources.list"
    -o "Dir::Etc::SourceParts=${apt}/sources.list.d"
    -o "Dir::Etc::Preferences=${apt}/preferences"
    -o "Dir::Etc::PreferencesParts=${apt}/preferences.d"
    -o "Dir::State::Lists=${apt}/lists"
    -o "Dir::Cache=${apt}/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
    -q)
  message(STATUS "Fetching the Debian source package ${package} (${BOOKCULL_DEBIAN_SUITE})")
  execute_process(COMMAND ${BOOKCULL_APT_GET} ${apt_options} update
    RESULT_VARIABLE update_result OUTPUT_VARIABLE update_output ERROR_VARIABLE update_output)
  if(NOT update_result EQUAL 0)
    message(FATAL_ERROR "apt-get update for the Debian sources failed:\n${update_output}")
  endif()

  set(download "${cache}/${package}/download")
  file(REMOVE_RECURSE "${download}" "${unpacked}")
  file(MAKE_DIRECTORY "${download}")
  execute_process(COMMAND ${BOOKCULL_APT_GET} ${apt_options} source --download-only ${package}
    WORKING_DIRECTORY "${download}"
    RESULT_VARIABLE source_result OUTPUT_VARIABLE source_output ERROR_VARIABLE source_output)
  file(GLOB dsc "${download}/*.dsc")
  list(LENGTH dsc dsc_count)
  if(NOT source_result EQUAL 0 OR NOT dsc_count EQUAL 1)
    message(FATAL_ERROR "apt-get source ${package} failed:\n${source_output}")
  endif()
  # apt-get has checked every file against the signed index; dpkg-source
  # applies Debian's patches.
  execute_process(COMMAND ${BOOKCULL_DPKG_SOURCE} --no-check -x "${dsc}" "${unpacked}"
    WORKING_DIRECTORY "${download}"
    RESULT_VARIABLE unpack_result OUTPUT_VARIABLE unpack_output ERROR_VARIABLE unpack_output)
  if(NOT unpack_result EQUAL 0)
    message(FATAL_ERROR "dpkg-source could not unpack ${package}:\n${unpack_output}")
  endif()
  get_filename_component(dsc_name "${dsc}" NAME)
  file(WRITE "${done_mark}" "${dsc_name}\n")
  set(${dir_var} "${unpacked}" PARENT_SCOPE)
endfunction()
