# Fails unless LIBRARY exports exactly the bridge's three C functions.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libvorrel.so> -P check_exports.cmake
execute_process(
  COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)

set(expected fm_availability fm_free_string fm_generate)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols: '${exported}', expected: '${expected}'")
endif()
