# The build without Qt: the serial link, flushing files to disk, on Windows the transfers, their
# tests and, on POSIX systems, the board simulator. Debian has no Qt for mingw-w64, so this is
# what the cross-compiled Windows build (preset win64-wine) is made of; everything that needs Qt
# (the window, the chart, the rest of files/, and net/ on Linux, where it uses Qt) is built
# natively or with MSVC only.

add_subdirectory(link)
add_subdirectory(files)
if(WIN32)
    add_subdirectory(net)
endif()
if(NOT WIN32)
    add_subdirectory(tools)
endif()

if(NOT VESTA_BUILD_TESTS)
    return()
endif()

enable_testing()
if(CMAKE_CROSSCOMPILING)
    # Debian's googletest package carries the sources, to be built with whatever compiler the
    # tests use.
    set(VESTA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    if(NOT EXISTS ${VESTA_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "No GoogleTest sources in ${VESTA_GOOGLETEST_SOURCE} "
            "(scripts/setup installs the googletest package)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VESTA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
endif()

add_subdirectory(tests/link)
if(WIN32)
    add_subdirectory(tests/net)
endif()

add_executable(files_tests ${PROJECT_SOURCE_DIR}/tests/files/disk_flush_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/files/regular_file_test.cpp)
target_link_libraries(files_tests PRIVATE vesta_disk_flush GTest::gtest_main)
vesta_warnings(files_tests)
gtest_discover_tests(files_tests
    PROPERTIES LABELS unit FIXTURES_REQUIRED wine
    DISCOVERY_TIMEOUT 300)
