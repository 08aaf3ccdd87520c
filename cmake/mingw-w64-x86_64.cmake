# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
#
# The posix flavour of the compiler, because only it gives std::thread and the other C++11
# threading parts. Everything is linked statically, so a program built here runs on a bare
# Windows (or under Wine) with no mingw DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESTA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESTA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESTA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESTA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESTA_MINGW_TRIPLET})
# Programs run on the build machine; headers and libraries come from the Windows side only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
