# Run after a test program is built (see gtest_suites.cmake): lists its
# suites and writes one CTest entry for each into CTEST_FILE.
string(REPLACE "," ";" _emulator "${EMULATOR}")
string(REPLACE "," ";" _labels "${LABELS}")
string(REPLACE "," ";" _fixtures "${FIXTURES}")
execute_process(COMMAND ${_emulator} "${EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE _listing RESULT_VARIABLE _result TIMEOUT 120)
if(NOT _result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${_result}):\n${_listing}")
endif()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites)
foreach(_line IN LISTS _lines)
  # A suite's line starts in the first column and ends its name with a dot
  # (a typed suite's comment behind it); the cases are indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    list(APPEND _suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(_script "")
foreach(_suite IN LISTS _suites)
  set(_name "${PREFIX}.${_suite}")
  set(_command "")
  foreach(_part IN LISTS _emulator ITEMS "${EXECUTABLE}" "--gtest_filter=${_suite}.*")
    string(APPEND _command " [==[${_part}]==]")
  endforeach()
  string(APPEND _script "add_test([==[${_name}]==]${_command})\n")
  string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES TIMEOUT ${TIMEOUT}"
                        " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] LABELS [==[${_labels}]==]")
  if(_fixtures)
    string(APPEND _script " FIXTURES_REQUIRED [==[${_fixtures}]==]")
  endif()
  string(APPEND _script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${_script}")
