# Manual pages made from a program's --help and --version output at build
# time, compressed as Debian installs them.
include(GNUInstallDirs)
find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# tarnwick_add_man_page(<target>): builds <target>.1.gz beside the target
# and installs it in section 1. The program must answer --help and
# --version without a display. packaging/<target>.h2m, help2man's include
# file, gives the NAME line and any further sections; @TARNWICK_DOC_DIR@ in
# it is the installed documentation's folder.
function(tarnwick_add_man_page target)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  set(include_source ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m)
  set(include_file)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
  if(EXISTS ${include_source})
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.h2m)
    configure_file(${include_source} ${include_file} @ONLY)
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
            -DPROGRAM=$<TARGET_FILE:${target}> -DINCLUDE=${include_file} -DPAGE=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteManPage.cmake
    DEPENDS ${target} ${include_file} ${PROJECT_SOURCE_DIR}/cmake/WriteManPage.cmake
    COMMENT "Manual page for ${target}"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
