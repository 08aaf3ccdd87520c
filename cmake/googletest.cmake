# GoogleTest for a cross build: Debian's googletest package carries the sources, to be built with
# whatever compiler the tests use.
set(VESTA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${VESTA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${VESTA_GOOGLETEST_SOURCE} "
        "(scripts/setup installs the googletest package)")
endif()
set(BUILD_GMOCK ${VESTA_GOOGLETEST_GMOCK} CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VESTA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
