# The files an installation holds, relative to its prefix; nothing more, nothing less.
set(VESTA_INSTALLED_FILES
    bin/vestalumen
    bin/vestalumen-export
    bin/vestalumen-viewer
    share/applications/vestalumen.desktop
    share/applications/vestalumen-viewer.desktop
    share/doc/vestalumen/LICENSE
    share/doc/vestalumen/README.md
    share/doc/vestalumen/docs/screenshot.png
    share/doc/vestalumen/docs/screenshot-wine.png
    share/doc/vestalumen/docs/viewer.png)
set(VESTA_ICON_SIZES 16 32 48 64 128)
foreach(size IN LISTS VESTA_ICON_SIZES)
    list(APPEND VESTA_INSTALLED_FILES share/icons/hicolor/${size}x${size}/apps/vestalumen.png)
endforeach()
list(SORT VESTA_INSTALLED_FILES)

function(vesta_require_tool path name package)
    if(NOT path OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${name} is missing: install ${package} (scripts/setup does)")
    endif()
endfunction()

# Every file below root, relative to it and sorted.
function(vesta_files_below root out)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(SORT found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vesta_expect_same_files what expected actual)
    if(NOT "${expected}" STREQUAL "${actual}")
        string(REPLACE ";" "\n  " e "${expected}")
        string(REPLACE ";" "\n  " a "${actual}")
        message(FATAL_ERROR "${what} holds other files than expected.\nExpected:\n  ${e}\nFound:\n  ${a}")
    endif()
endfunction()
