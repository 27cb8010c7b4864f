# Writes the harness's version, as `git describe` gives it, into OUTPUT, and touches the file
# only when the version changed, so that a build without new commits recompiles nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P harness_version.cmake
execute_process(
  COMMAND git describe --always --dirty --tags
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE version
  RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
# Outside a git checkout (a source tarball) or without git there is no version to tell.
if(NOT result EQUAL 0 OR NOT version MATCHES "^[A-Za-z0-9._+-]+$")
  set(version "unknown")
endif()
set(content "// Generated at build time by cmake/harness_version.cmake.\n#include \"benchmark/harness_version.h\"\n\nconst char* sorvik::harness_version() { return \"${version}\"; }\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
