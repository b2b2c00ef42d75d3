# cmake -P script: writes TarnwickVersion.h, naming the commit of a
# development build. configure_file leaves an unchanged header untouched, so
# only a new commit recompiles the few files that include it.
#   -DTEMPLATE= -DOUTPUT= -DSOURCE_DIR= -DGIT= -DRELEASE_BUILD=
#   -DPROJECT_VERSION= -DPROJECT_HOMEPAGE_URL= -DTARNWICK_BUG_URL= -DTARNWICK_DOC_DIR=
set(source_commit "")
# Only the checkout's own history: a source tree unpacked inside another
# repository is no development build of this one.
if(NOT RELEASE_BUILD AND GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
    OUTPUT_VARIABLE source_commit
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE git_failed)
  if(git_failed)
    set(source_commit "")
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
