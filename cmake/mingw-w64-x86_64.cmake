# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
#
# The posix flavour of the compiler, because only it gives std::thread and the other C++11
# threading parts. The mingw runtime is linked into every program statically: one without Qt runs
# on a bare Windows (or under Wine) with nothing beside it, one with Qt needs only Qt's DLLs and
# the runtime those were built against.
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

# Qt for Windows is not Debian's: scripts/windows-qt builds it from Debian's source into a cache
# of its own, which is searched as a Windows root too. The host's Qt (the same version) gives the
# build tools, moc, rcc and uic.
if(NOT VESTA_WITHOUT_QT)
    if(NOT VESTA_WINDOWS_QT)
        if(DEFINED ENV{VESTA_WINDOWS_QT})
            set(VESTA_WINDOWS_QT $ENV{VESTA_WINDOWS_QT})
        else()
            set(VESTA_WINDOWS_QT $ENV{HOME}/.cache/vestalumen/qt-6.4.2-mingw64)
        endif()
        set(VESTA_WINDOWS_QT ${VESTA_WINDOWS_QT} CACHE PATH "Qt for Windows (scripts/windows-qt)")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH ${VESTA_WINDOWS_QT})
    list(APPEND CMAKE_PREFIX_PATH ${VESTA_WINDOWS_QT})
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
