# The Python test suites (end-to-end, faults, long run; the Windows
# program's under wine) as CTest entries. Python 3 is a requirement of the
# tests.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# tarvik_add_python_tests(PREFIX <prefix> LABELS <label>... TIMEOUT <seconds>
#                         TESTS <file>[:<Class>]... [DIRECTORY <dir>]
#                         [ENVIRONMENT <VAR=value>...] [PROPERTIES <name> <value>...])
#
# Registers one entry per item: <prefix>.<Class>, which runs
# <dir>/test_<file>.py -v <Class> (one class, so that the classes run in
# parallel), or <prefix>.<file>, which runs the whole file. <dir> is the
# calling directory unless given. Every entry gets the built programs in
# TARVIK_BIN and TARVIK_FIXTURE, the project version in TARVIK_VERSION, then ENVIRONMENT, and counts as skipped
# when its module skips itself (the programs can't run here).
function(tarvik_add_python_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;DIRECTORY;TIMEOUT" "LABELS;TESTS;ENVIRONMENT;PROPERTIES")
  if(NOT arg_PREFIX OR NOT arg_LABELS OR NOT arg_TIMEOUT OR NOT arg_TESTS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvik_add_python_tests: PREFIX, LABELS, TIMEOUT and TESTS are required "
                        "(unknown: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(_environment "TARVIK_BIN=$<TARGET_FILE:tarvik>" "TARVIK_FIXTURE=$<TARGET_FILE:tarvik-fixture>"
                   "TARVIK_VERSION=${PROJECT_VERSION}"
                   ${arg_ENVIRONMENT} PYTHONDONTWRITEBYTECODE=1)
  foreach(_entry IN LISTS arg_TESTS)
    string(REPLACE ":" ";" _parts "${_entry}")
    list(POP_FRONT _parts _file)
    # The class names alone are short enough for an 80-column test run.
    if(_parts)
      set(_name ${arg_PREFIX}.${_parts})
    else()
      set(_name ${arg_PREFIX}.${_file})
    endif()
    add_test(NAME ${_name}
      COMMAND ${Python3_EXECUTABLE} ${arg_DIRECTORY}/test_${_file}.py -v ${_parts})
    set_tests_properties(${_name} PROPERTIES
      LABELS "${arg_LABELS}"
      TIMEOUT ${arg_TIMEOUT}
      ENVIRONMENT "${_environment}"
      SKIP_REGULAR_EXPRESSION "setUpModule.*skipped"
      ${arg_PROPERTIES})
  endforeach()
endfunction()
