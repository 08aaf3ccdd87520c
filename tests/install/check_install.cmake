# Installs the build into a fresh prefix and checks what lands there: exactly the program, its
# desktop entry, its icons and the user's guide; a desktop entry that desktop-file-validate
# accepts and whose Exec and Icon name files of this installation; and a program that starts.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DDESKTOP_FILE_VALIDATE=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
vesta_require_tool("${DESKTOP_FILE_VALIDATE}" desktop-file-validate desktop-file-utils)

string(RANDOM LENGTH 8 tag)
set(prefix "${WORK_DIR}/prefix-${tag}")
file(REMOVE_RECURSE "${prefix}")
file(MAKE_DIRECTORY "${prefix}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

vesta_files_below("${prefix}" installed)
vesta_expect_same_files("The installation" "${VESTA_INSTALLED_FILES}" "${installed}")

# Each icon is a PNG of the size its folder names: the signature, then IHDR's width and height.
foreach(size IN LISTS VESTA_ICON_SIZES)
    set(icon "${prefix}/share/icons/hicolor/${size}x${size}/apps/vestalumen.png")
    file(READ "${icon}" head LIMIT 24 HEX)
    math(EXPR hexSize "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${hexSize}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    while(length LESS 8)
        string(PREPEND digits "0")
        string(LENGTH "${digits}" length)
    endwhile()
    string(TOLOWER "${digits}" digits)
    set(expected "89504e470d0a1a0a0000000d49484452${digits}${digits}")
    if(NOT head STREQUAL expected)
        message(FATAL_ERROR "${icon} is not a ${size}x${size} PNG (starts ${head})")
    endif()
endforeach()

# The validator prints errors, warnings and hints alike; a clean entry gets no output at all.
set(entry "${prefix}/share/applications/vestalumen.desktop")
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate rejects ${entry} (${status}):\n${output}")
endif()

# The fields a desktop reads, from the [Desktop Entry] group.
file(STRINGS "${entry}" lines)
set(group "")
foreach(line IN LISTS lines)
    if(line MATCHES "^\\[(.*)\\]$")
        set(group "${CMAKE_MATCH_1}")
    elseif(group STREQUAL "Desktop Entry" AND line MATCHES "^([A-Za-z]+)=(.*)$")
        set("field_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endif()
endforeach()
foreach(pair "Type=Application" "Name=Vestalumen" "Exec=vestalumen" "Icon=vestalumen"
        "Terminal=false")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 value)
    if(NOT "${field_${key}}" STREQUAL "${value}")
        message(FATAL_ERROR "${entry}: ${key} is '${field_${key}}', not '${value}'")
    endif()
endforeach()
string(REPLACE ";" "|" categories "${field_Categories}")
if(NOT "|${categories}|" MATCHES "\\|Science\\|")
    message(FATAL_ERROR "${entry}: Categories '${field_Categories}' does not list Science")
endif()
if(NOT EXISTS "${prefix}/bin/${field_Exec}")
    message(FATAL_ERROR "${entry}: Exec ${field_Exec} is not in ${prefix}/bin")
endif()
if(NOT EXISTS "${prefix}/share/icons/hicolor/48x48/apps/${field_Icon}.png")
    message(FATAL_ERROR "${entry}: no 48x48 icon named ${field_Icon}, which icon themes require")
endif()

# The viewer's entry: as clean, and starting a program that is installed.
set(viewer_entry "${prefix}/share/applications/vestalumen-viewer.desktop")
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${viewer_entry}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate rejects ${viewer_entry} (${status}):\n${output}")
endif()
file(STRINGS "${viewer_entry}" viewer_exec REGEX "^Exec=")
if(NOT viewer_exec MATCHES "^Exec=([^ ]+)" OR NOT EXISTS "${prefix}/bin/${CMAKE_MATCH_1}")
    message(FATAL_ERROR "${viewer_entry}: '${viewer_exec}' starts no program in ${prefix}/bin")
endif()

# The installed program starts on its own: still running when `timeout` stops it (status 124),
# with its Data directory made in the working directory. It runs with no screen, no board and
# settings of its own, so it only tries the default port name and waits.
set(run "${WORK_DIR}/run-${tag}")
file(MAKE_DIRECTORY "${run}/config")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "XDG_CONFIG_HOME=${run}/config"
        timeout 3 "${prefix}/bin/vestalumen"
    WORKING_DIRECTORY "${run}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
if(NOT status EQUAL 124)
    message(FATAL_ERROR "the installed program did not keep running (status ${status}):\n${output}")
endif()
if(NOT IS_DIRECTORY "${run}/Data")
    message(FATAL_ERROR "the installed program made no Data directory in ${run}")
endif()

file(REMOVE_RECURSE "${prefix}" "${run}")
message(STATUS "installed and checked: ${installed}")
