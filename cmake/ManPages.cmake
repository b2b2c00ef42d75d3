# Manual pages made from a program's --help and --version output at build
# time, compressed as Debian installs them.
include(GNUInstallDirs)
find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# tarnwick_add_man_page(<target>): builds <target>.1.gz beside the target
# and installs it in section 1. The program must answer --help and
# --version without a display. packaging/<target>.h2m, help2man's include
# file, gives the NAME line and any further sections.
function(tarnwick_add_man_page target)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  set(include_file ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m)
  set(include_option)
  if(EXISTS ${include_file})
    set(include_option --include=${include_file})
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${HELP2MAN_EXECUTABLE} --no-info ${include_option} --output=${page}
            $<TARGET_FILE:${target}>
    # -n: no name or time stamp in the gzip header, so the page builds the same twice.
    COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
    DEPENDS ${target} $<$<BOOL:${include_option}>:${include_file}>
    COMMENT "Manual page for ${target}"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
