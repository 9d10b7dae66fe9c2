# The program's code is one static library, tarvik_core, of the subsystems'
# sources. It calls the platform layer (src/platform/*.h) and links no
# implementation of it: every executable that uses it links exactly one, with
# tarvik_link_platform. The implementations are object libraries, linked
# whole into each executable, so the calls between them and the core resolve
# whatever the order on the link line (the tests' fakes call back into the
# console).

# The .cpp files of the given directories, globbed (a new file needs no
# build edit).
function(tarvik_glob out)
  set(_all)
  foreach(_dir IN LISTS ARGN)
    file(GLOB _sources CONFIGURE_DEPENDS "${_dir}/*.cpp")
    list(APPEND _all ${_sources})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Links `target` to the program's code and one implementation of the
# platform layer:
#   REAL  the host services and files of TARVIK_PLATFORM
#   FAKE  the tests' fakes of the host services, with the real files
# Further arguments are linked before the core (libraries that use it).
function(tarvik_link_platform target kind)
  if(kind STREQUAL "REAL")
    set(_impl tarvik_platform_fs tarvik_platform_host)
  elseif(kind STREQUAL "FAKE")
    set(_impl tarvik_fakes tarvik_platform_fs)
  else()
    message(FATAL_ERROR "tarvik_link_platform: REAL or FAKE, not '${kind}'")
  endif()
  target_link_libraries(${target} PRIVATE ${_impl} ${ARGN} tarvik_core)
endfunction()
