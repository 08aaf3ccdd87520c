# Runs the cross-compiled tests under Wine, and builds the board simulator they talk to for the
# build machine.

# Debian's wine64 package puts the loader and the server under /usr/lib/wine only; the wine
# package adds wrappers on the PATH, which do as well.
find_program(VESTA_WINE NAMES wine64 wine HINTS /usr/lib/wine)
find_program(VESTA_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine)
if(NOT VESTA_WINE OR NOT VESTA_WINESERVER)
    message(FATAL_ERROR "The Windows tests run under Wine, which is not installed (scripts/setup "
        "installs wine64); configure with -DVESTA_BUILD_TESTS=OFF to build without them")
endif()
# The loader starts every program through the preloader beside it, which takes the addresses
# Windows keeps for itself before anything else is mapped. Without one it takes them only once
# the heap is placed, and the kernel puts the heap at random, on 0x7ffe0000 about once in
# 7,000 starts: that program ends at once with exit code 1, and under WINEDEBUG=-all silently.
get_filename_component(wine_loader ${VESTA_WINE} REALPATH)
get_filename_component(wine_loader_name ${wine_loader} NAME)
get_filename_component(wine_loader_folder ${wine_loader} DIRECTORY)
set(VESTA_WINE_PRELOADER ${wine_loader_folder}/${wine_loader_name}-preloader)
if(NOT EXISTS ${VESTA_WINE_PRELOADER})
    message(FATAL_ERROR "Wine's loader ${wine_loader} has no preloader (${VESTA_WINE_PRELOADER}),"
        " without which a program under Wine fails to start now and then (scripts/setup installs "
        "wine64-preloader)")
endif()

# The simulated boards' terminals are reached through links in this folder, and the prefix
# maps COM names onto them: COM1 a board that streams all along, COM2 one that is unplugged
# and plugged in again over and over, COM3 a name whose device never exists; COM12 and COM27
# lead to the steady board too, for the names that open only in the device namespace.
set(VESTA_BOARD_FOLDER ${CMAKE_BINARY_DIR}/boards)
set(VESTA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(VESTA_WINE_PORT_LIST "")
foreach(port COM1=steady COM2=cycling COM3=absent COM12=steady COM27=steady)
    string(REPLACE "=" "=${VESTA_BOARD_FOLDER}/" mapping ${port})
    string(APPEND VESTA_WINE_PORT_LIST " \"${mapping}\"")
endforeach()
# Programs built with Qt find its DLLs, and those of the runtime Qt was built against, through
# Wine's search path; Z: is the root of the build machine.
set(VESTA_WINE_PATH "")
if(NOT VESTA_WITHOUT_QT)
    set(dll_folders ${VESTA_WINDOWS_QT}/bin)
    foreach(dll libstdc++-6.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
            message(FATAL_ERROR "The compiler knows no ${dll}, which Qt's DLLs need")
        endif()
        get_filename_component(dll_folder ${dll_path} DIRECTORY)
        list(APPEND dll_folders ${dll_folder})
    endforeach()
    list(REMOVE_DUPLICATES dll_folders)
    list(TRANSFORM dll_folders PREPEND "Z:")
    list(JOIN dll_folders ";" VESTA_WINE_PATH)
endif()
# The metric twins of the window's faces, from fonts-liberation, go into the prefix's fonts
# folder, where Wine looks (Debian's Wine reads no other), and Tahoma from fonts-wine, the face
# of Windows' own dialogs. Wine's own MS Sans Serif stays out: its metrics are not those of the
# face the window names, while Liberation Sans's are, as on Linux.
set(VESTA_WINE_FONTS "")
foreach(font /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
        /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
        /usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf
        /usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf
        /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf)
    if(NOT EXISTS ${font})
        message(FATAL_ERROR "No font ${font} (scripts/setup installs fonts-liberation and "
            "fonts-wine)")
    endif()
    string(APPEND VESTA_WINE_FONTS " \"${font}\"")
endforeach()
# Wine takes the user's locale and the ANSI code page from the Linux locale of its process,
# which must exist on the build machine: the locales a test may run the Windows program in are
# compiled into the build tree (localedef, from Debian's locales), and wine-run points the C
# library there when a test names one in VESTA_WINE_LOCALE.
find_program(VESTA_LOCALEDEF localedef)
if(NOT VESTA_LOCALEDEF)
    message(FATAL_ERROR "No localedef for the Windows tests' locales (scripts/setup installs "
        "locales)")
endif()
set(VESTA_WINE_LOCALES ${CMAKE_BINARY_DIR}/locales)
set(wine_locale_files "")
foreach(locale en_US it_IT el_GR)
    set(compiled ${VESTA_WINE_LOCALES}/${locale}.UTF-8)
    add_custom_command(OUTPUT ${compiled}/LC_CTYPE
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VESTA_WINE_LOCALES}
        # localedef's exit code counts warnings too; the compiled locale is what matters.
        COMMAND sh -c "'${VESTA_LOCALEDEF}' -i ${locale} -f UTF-8 '${compiled}'; test -f '${compiled}/LC_CTYPE'"
        VERBATIM)
    list(APPEND wine_locale_files ${compiled}/LC_CTYPE)
endforeach()
add_custom_target(wine_locales ALL DEPENDS ${wine_locale_files})

set(VESTA_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${VESTA_WINE_RUN} @ONLY)

# Every test program, and the listing of its tests at build time, goes through the wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VESTA_WINE_RUN})
# So every test of this build is labelled wine besides what it needs. The few that run on the
# build machine (starting the simulated boards and the servers, making the packages, reading the
# program's resources) are there for the Windows build alone, and carry it too.
set_property(DIRECTORY APPEND PROPERTY LABELS wine)

# One Wine server, and its services, for the whole run: a server that a test started itself
# would keep that test's output open, and ctest would wait for it.
add_test(NAME wine.start COMMAND ${VESTA_WINE_RUN} --start)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine.stop COMMAND ${VESTA_WINE_RUN} --stop)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120)

# The simulator is a program of the build machine: a build of its own, without Qt, with the
# machine's own compiler.
include(ExternalProject)
set(VESTA_HOST_BUILD ${CMAKE_BINARY_DIR}/host)
set(VESTA_BOARD_SIMULATOR ${VESTA_HOST_BUILD}/tools/vesta-board-sim)
ExternalProject_Add(host_board_simulator
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${VESTA_HOST_BUILD}
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        -DVESTA_WITHOUT_QT=ON
        -DVESTA_BUILD_TESTS=OFF
        -DVESTA_WERROR=${VESTA_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${VESTA_HOST_BUILD} --target vesta-board-sim
    BUILD_BYPRODUCTS ${VESTA_BOARD_SIMULATOR}
    INSTALL_COMMAND ""
    # Its own build decides what is out of date.
    BUILD_ALWAYS ON)
