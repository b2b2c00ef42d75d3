# TarnwickVersion.h: the release, the project's addresses, the installed
# documentation's folder and, in a development build, the source commit.
# Targets that include it link tarnwick_version.
include(GNUInstallDirs)
option(TARNWICK_RELEASE_BUILD
       "A release or package build: name no source commit, so that it builds the same anywhere"
       OFF)
# Where the Debian package puts the documentation below the prefix, named in
# --help and the manual pages; it follows CMAKE_INSTALL_PREFIX.
set(TARNWICK_DOC_DIR "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/tarnwick")
find_package(Git QUIET)

set(tarnwick_version_header ${PROJECT_BINARY_DIR}/generated/TarnwickVersion.h)
set(tarnwick_version_arguments
  -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/TarnwickVersion.h.in
  -DOUTPUT=${tarnwick_version_header}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DGIT=${GIT_EXECUTABLE}
  -DRELEASE_BUILD=${TARNWICK_RELEASE_BUILD}
  -DPROJECT_VERSION=${PROJECT_VERSION}
  -DPROJECT_HOMEPAGE_URL=${PROJECT_HOMEPAGE_URL}
  -DTARNWICK_BUG_URL=${TARNWICK_BUG_URL}
  -DTARNWICK_DOC_DIR=${TARNWICK_DOC_DIR})
# Once now, so the header is there from the start; then at every build,
# for the commit being built.
execute_process(COMMAND ${CMAKE_COMMAND} ${tarnwick_version_arguments}
                        -P ${PROJECT_SOURCE_DIR}/cmake/WriteVersion.cmake)
add_custom_target(tarnwick_version_header
  COMMAND ${CMAKE_COMMAND} ${tarnwick_version_arguments}
          -P ${PROJECT_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${tarnwick_version_header}
  VERBATIM)
add_library(tarnwick_version INTERFACE)
target_include_directories(tarnwick_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
add_dependencies(tarnwick_version tarnwick_version_header)
