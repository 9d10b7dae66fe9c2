# A subsystem is one static library of the .cpp files in its directory
# (globbed, so adding a file needs no build edit). A directory without
# sources yet gives an interface library, so the build graph stays whole.
function(tarvik_module name dir)
  file(GLOB _sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
