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
# when its module skips itself (the programs can't run here). A file given by
# its classes must have each of its test classes listed (a class left out would
# never run): the configuration stops at one that is not.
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
  set(_by_class)
  foreach(_entry IN LISTS arg_TESTS)
    string(REPLACE ":" ";" _parts "${_entry}")
    list(POP_FRONT _parts _file)
    if(_parts)
      list(APPEND _by_class ${_file})
      list(APPEND _listed_${_file} ${_parts})
    endif()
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
  list(REMOVE_DUPLICATES _by_class)
  foreach(_file IN LISTS _by_class)
    set(_path ${arg_DIRECTORY}/test_${_file}.py)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_path})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/python_test_classes.py ${_path}
                    OUTPUT_VARIABLE _classes RESULT_VARIABLE _result OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "tarvik_add_python_tests: the classes of ${_path} could not be read")
    endif()
    string(REPLACE "\n" ";" _classes "${_classes}")
    foreach(_class IN LISTS _classes)
      if(NOT _class IN_LIST _listed_${_file})
        message(FATAL_ERROR "tarvik_add_python_tests: ${_file}:${_class} (${_path}) is not listed, so it would "
                            "never run: list it in the TESTS of ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
      endif()
    endforeach()
    foreach(_class IN LISTS _listed_${_file})
      if(NOT _class IN_LIST _classes)
        message(FATAL_ERROR "tarvik_add_python_tests: ${_file}:${_class} is no test class of ${_path}")
      endif()
    endforeach()
  endforeach()
endfunction()
