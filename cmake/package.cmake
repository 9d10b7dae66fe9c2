# The Debian packages (cpack in the build directory): tarvik, the waiting
# program with its manual page and the systemd example, and tarvik-fixture,
# the tool that writes FD system and event files for trying it. The package
# version carries a release number (TARVIK_PACKAGE_RELEASE) that tells builds
# apart; the program's banner keeps the version alone.
set(TARVIK_PACKAGE_RELEASE "1" CACHE STRING "Debian revision of the packages (<version>-N)")

# The manual page and the changelog carry the project version: made here.
configure_file(${PROJECT_SOURCE_DIR}/docs/tarvik.1.in ${PROJECT_BINARY_DIR}/tarvik.1 @ONLY)
# The Windows program's package is a zip of its own.
if(TARVIK_PLATFORM STREQUAL "win32")
  include(${CMAKE_CURRENT_LIST_DIR}/package_windows.cmake)
  return()
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/debian/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)

find_program(GZIP gzip REQUIRED)
set(_doc ${CMAKE_INSTALL_DATADIR}/doc)
set(_gz ${PROJECT_BINARY_DIR}/package)
# Manual pages and changelogs are installed compressed, as Debian's policy asks.
add_custom_command(OUTPUT ${_gz}/tarvik.1.gz ${_gz}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_gz}
  COMMAND ${GZIP} -9n -c ${PROJECT_BINARY_DIR}/tarvik.1 > ${_gz}/tarvik.1.gz
  COMMAND ${GZIP} -9n -c ${_gz}/changelog > ${_gz}/changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/tarvik.1 ${_gz}/changelog
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${_gz}/tarvik.1.gz ${_gz}/changelog.Debian.gz)

install(FILES ${_gz}/tarvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
foreach(_package tarvik tarvik-fixture)
  if(_package STREQUAL "tarvik")
    set(_component program)
  else()
    set(_component fixture)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright ${_gz}/changelog.Debian.gz
          DESTINATION ${_doc}/${_package} COMPONENT ${_component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/systemd/tarvik@.service ${PROJECT_SOURCE_DIR}/docs/TARVIK.CFG DESTINATION ${_doc}/tarvik/examples
        COMPONENT program)
# The unit runs the loop as a program: it is installed executable.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/docs/systemd/fd-task DESTINATION ${_doc}/tarvik/examples COMPONENT program)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program fixture)
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARVIK_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT "Tarvik project <tarvik@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarvik)
set(CPACK_DEBIAN_FIXTURE_PACKAGE_NAME tarvik-fixture)
# CPack puts the blank in front of each line of the extended description.
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "waits for the next event of an FD task and exits with its errorlevel
A batch or shell script of an FD system runs tarvik for one of its tasks.
It reads the FD system file and the task's event file, shows when the next
exit event is due, waits with a running clock, and ends with the errorlevel
of the event, of an FD exit semaphore, of a semaphore file named in its
settings, or of a key the operator presses.")
set(CPACK_COMPONENT_FIXTURE_DESCRIPTION "writes FD system and event files for trying tarvik
tarvik-fixture writes the SETUP.FD system file and event files that an FD
system would have, so that tarvik can be tried and tested without one.")
include(CPack)
