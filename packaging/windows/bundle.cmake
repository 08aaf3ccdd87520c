# What the Windows program needs beside it: Qt's DLLs, the plugins the window loads, the runtime
# those DLLs were built against, and the licences that come with them. The program itself links
# the mingw runtime statically (cmake/mingw-w64-x86_64.cmake); Qt's DLLs do not, so the three
# runtime DLLs ship all the same.

# Qt's platform plugin draws the window, the style gives it the look of Windows' own controls,
# and the ICO reader is how the window reads its icon from the program's resources. BMP, the
# only other picture format the program reads or writes, is built into Qt Gui.
install(FILES
    $<TARGET_FILE:Qt6::Core>
    $<TARGET_FILE:Qt6::Gui>
    $<TARGET_FILE:Qt6::Widgets>
    DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QICOPlugin> DESTINATION imageformats)

# The compiler's own copies carry their debugging sections (libstdc++-6.dll is 24 MB of which
# 2 MB is code); the package gets copies without those sections and the symbol tables (a DLL's
# exports are a table of their own, which stays).
set(vesta_runtime_dir ${CMAKE_BINARY_DIR}/windows-runtime)
set(vesta_runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "The compiler knows no ${dll}, which Qt's DLLs need")
    endif()
    add_custom_command(OUTPUT ${vesta_runtime_dir}/${dll}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${vesta_runtime_dir}
        COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${vesta_runtime_dir}/${dll} ${dll_path}
        DEPENDS ${dll_path}
        COMMENT "Stripping ${dll} for the package"
        VERBATIM)
    list(APPEND vesta_runtime_dlls ${vesta_runtime_dir}/${dll})
endforeach()
add_custom_target(vesta_windows_runtime ALL DEPENDS ${vesta_runtime_dlls})
install(FILES ${vesta_runtime_dlls} DESTINATION .)

# Qt is LGPL-3 (which adds to the GPL-3's terms), libstdc++ and libgcc are GPL-3 with the GCC
# Runtime Library Exception, winpthreads is under the expat licence. The texts come from the
# build machine's Debian, which holds each beside the package it ships with.
set(vesta_licence_files
    "/usr/share/common-licenses/LGPL-3|LGPL-3.txt"
    "/usr/share/common-licenses/GPL-3|GPL-3.txt"
    "/usr/share/doc/gcc-mingw-w64-base/copyright|gcc-runtime-copyright.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright|mingw-w64-copyright.txt")
foreach(entry IN LISTS vesta_licence_files)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 from)
    list(GET entry 1 to)
    if(NOT EXISTS ${from})
        message(FATAL_ERROR "${from} is missing: the Windows package ships it")
    endif()
    install(FILES ${from} DESTINATION licences RENAME ${to})
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/THIRD-PARTY.txt DESTINATION licences)
