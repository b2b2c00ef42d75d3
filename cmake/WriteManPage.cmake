# cmake -P script: one manual page from a program's --help and --version.
#   -DHELP2MAN= -DGZIP= -DPROGRAM= -DINCLUDE= -DPAGE=
# The bug address and home page close both texts; the page says them once,
# under REPORTING BUGS from --help, so help2man gets the version text without them.
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} --version failed: ${failed}")
endif()
string(REGEX REPLACE "\n+Report bugs to:.*$" "" version "${version}")
set(include_option)
if(INCLUDE)
  set(include_option "--include=${INCLUDE}")
endif()
execute_process(
  COMMAND "${HELP2MAN}" --no-info ${include_option} "--version-string=${version}"
          "--output=${PAGE}" "${PROGRAM}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}: ${failed}")
endif()
# -n: no name or time stamp in the gzip header, so the page builds the same twice.
execute_process(COMMAND "${GZIP}" -9nf "${PAGE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed for ${PAGE}: ${failed}")
endif()
