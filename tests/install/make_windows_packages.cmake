# Makes the Windows installer and zip with CPack in a fresh directory, and checks that they are
# there under the names CPack gives them, and nothing else beside them.
#
# cmake -DBUILD_DIR=... -DOUT_DIR=... -DCPACK=... -DPACKAGE_NAME=... -P make_windows_packages.cmake
cmake_minimum_required(VERSION 3.25)
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
    message(FATAL_ERROR "makensis is missing: install nsis (scripts/setup does)")
endif()

file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(COMMAND "${CPACK}" -G "NSIS;ZIP" --config "${BUILD_DIR}/CPackConfig.cmake"
        -B "${OUT_DIR}"
    WORKING_DIRECTORY "${OUT_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

file(GLOB made RELATIVE "${OUT_DIR}" "${OUT_DIR}/*.exe" "${OUT_DIR}/*.zip")
list(SORT made)
set(expected "${PACKAGE_NAME}.exe;${PACKAGE_NAME}.zip")
if(NOT made STREQUAL expected)
    message(FATAL_ERROR "expected the packages ${expected}, found: ${made}")
endif()
foreach(file IN LISTS made)
    file(SIZE "${OUT_DIR}/${file}" size)
    math(EXPR kib "${size} / 1024")
    message(STATUS "${file}: ${kib} KiB")
endforeach()
