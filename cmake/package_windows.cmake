# The Windows package (cpack in the build directory, the windows preset's
# last step): one zip of tarvik.exe, the Windows operator's guide, the
# manual page as text, a sample batch loop and settings file, all in one folder, so that a Windows user needs
# no build. Text files have CR LF line ends. The windows preset installs
# the program at the top (CMAKE_INSTALL_BINDIR "."), the rest beside it.
find_program(GROFF groff REQUIRED)
set(_win ${PROJECT_BINARY_DIR}/package)
add_custom_command(OUTPUT ${_win}/TARVIK.TXT ${_win}/README.TXT ${_win}/TARVIK.CFG
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_win}
  COMMAND ${GROFF} -man -Tascii -P-cbou ${PROJECT_BINARY_DIR}/tarvik.1 > ${_win}/TARVIK.LF
  COMMAND ${CMAKE_COMMAND} -DIN=${_win}/TARVIK.LF -DOUT=${_win}/TARVIK.TXT -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/windows/README.TXT -DOUT=${_win}/README.TXT
          -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/TARVIK.CFG -DOUT=${_win}/TARVIK.CFG
          -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/tarvik.1 ${PROJECT_SOURCE_DIR}/docs/windows/README.TXT
          ${PROJECT_SOURCE_DIR}/docs/TARVIK.CFG ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${_win}/TARVIK.TXT ${_win}/README.TXT ${_win}/TARVIK.CFG)

install(FILES ${_win}/TARVIK.TXT ${_win}/README.TXT ${_win}/TARVIK.CFG ${PROJECT_SOURCE_DIR}/docs/windows/FD-TASK.BAT
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvik-${PROJECT_VERSION}-windows)
set(CPACK_ARCHIVE_PROGRAM_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_STRIP_FILES ON)
include(CPack)
