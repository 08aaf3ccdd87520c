# The build without Qt: the serial link, flushing files to disk, on Windows the transfers, their
# tests and, on POSIX systems, the board simulator. The preset win64-wine builds this for
# Windows, to test those parts under Wine without the Qt that scripts/windows-qt builds; the
# preset win64 builds everything, with that Qt.

add_subdirectory(link)
add_subdirectory(core)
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
    set(VESTA_GOOGLETEST_GMOCK OFF)
    include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
endif()

add_subdirectory(tests/link)
add_subdirectory(tests/core)
if(WIN32)
    add_subdirectory(tests/net)
endif()

add_executable(files_tests ${PROJECT_SOURCE_DIR}/tests/files/disk_flush_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/files/regular_file_test.cpp)
target_link_libraries(files_tests PRIVATE vesta_disk_flush GTest::gtest_main)
vesta_warnings(files_tests)
gtest_discover_tests(files_tests TEST_PREFIX "files."
    PROPERTIES LABELS unit FIXTURES_REQUIRED wine
    DISCOVERY_TIMEOUT 300)
