# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX
# threads flavour): a static tarvik.exe that needs no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_tarvik_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tarvik_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tarvik_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_tarvik_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_tarvik_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the threads library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the programs under wine, with a prefix in the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
