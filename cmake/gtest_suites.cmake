# One CTest entry per GoogleTest suite of a test program, named
# <prefix>.<suite> (fdsys.FdSetupTest), so that every line of a test run fits
# an 80-column terminal; the suite's own output names each case, and a
# failing case is shown with it. The suites are listed after each build of
# the program (through the emulator when cross-compiling), as
# gtest_discover_tests does for single cases.
#
# tarvik_gtest_suites(<target> PREFIX <prefix> TIMEOUT <s>
#                     LABELS <label>... [FIXTURES <fixture>...])
function(tarvik_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT" "LABELS;FIXTURES")
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  string(REPLACE ";" "," _labels "${arg_LABELS}")
  string(REPLACE ";" "," _fixtures "${arg_FIXTURES}")
  string(REPLACE ";" "," _emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${_ctest_file}
    COMMAND ${CMAKE_COMMAND}
            -D "EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "EMULATOR=${_emulator}"
            -D "PREFIX=${arg_PREFIX}"
            -D "TIMEOUT=${arg_TIMEOUT}"
            -D "LABELS=${_labels}"
            -D "FIXTURES=${_fixtures}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "CTEST_FILE=${_ctest_file}"
            -P ${PROJECT_SOURCE_DIR}/cmake/gtest_suites_add.cmake
    VERBATIM)
  file(WRITE ${_include_file}
       "if(EXISTS \"${_ctest_file}\")\n  include(\"${_ctest_file}\")\n"
       "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include_file})
endfunction()
