# Makes the Debian package with CPack in a fresh directory and checks it with dpkg-deb: its
# name, version and maintainer; files that are exactly those of an installation under /usr; and a
# Depends line that names the package of every library the program links directly, each found
# on this machine with ldd and dpkg -S rather than taken from the package's own word, and the
# package of the libcurl it loads later.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DDPKG_DEB=... -DDPKG=... -DREADELF=...
#       -DLDD=... -DVERSION=... -P check_deb.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/installed_files.cmake)
vesta_require_tool("${DPKG_DEB}" dpkg-deb dpkg)
vesta_require_tool("${DPKG}" dpkg dpkg)
vesta_require_tool("${READELF}" readelf binutils)
vesta_require_tool("${LDD}" ldd libc-bin)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
vesta_require_tool("${DPKG_SHLIBDEPS}" dpkg-shlibdeps dpkg-dev)

string(RANDOM LENGTH 8 tag)
set(out "${WORK_DIR}/deb-${tag}")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")

execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${out}"
    WORKING_DIRECTORY "${out}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${output}")
endif()

execute_process(COMMAND "${DPKG}" --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb "${out}/vestalumen_${VERSION}-1_${arch}.deb")
file(GLOB debs "${out}/*.deb")
if(NOT debs STREQUAL deb)
    message(FATAL_ERROR "expected the one package ${deb}, found: ${debs}")
endif()

function(deb_field name out)
    execute_process(COMMAND "${DPKG_DEB}" --field "${deb}" ${name}
        RESULT_VARIABLE status OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --field ${name} failed on ${deb}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

deb_field(Package package)
deb_field(Version version)
deb_field(Architecture architecture)
deb_field(Maintainer maintainer)
deb_field(Description description)
deb_field(Depends depends)
if(NOT package STREQUAL "vestalumen")
    message(FATAL_ERROR "Package is '${package}'")
endif()
if(NOT version STREQUAL "${VERSION}-1" OR NOT architecture STREQUAL arch)
    message(FATAL_ERROR "Version '${version}', Architecture '${architecture}'")
endif()
if(NOT maintainer MATCHES "^[^<]+ <[^@> ]+@[^> ]+>$")
    message(FATAL_ERROR "Maintainer '${maintainer}' is not 'Name <address>'")
endif()
if(NOT description MATCHES "^[^\n]+\n ")
    message(FATAL_ERROR "Description has no summary line and long text:\n${description}")
endif()

# The package's files: those of an installation, under /usr.
execute_process(COMMAND "${DPKG_DEB}" --contents "${deb}"
    RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --contents failed on ${deb}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(packaged "")
foreach(entry IN LISTS entries)
    # "-rw-r--r-- root/root 328 2024-01-01 00:00 ./usr/share/..."; directories end in "/".
    if(entry MATCHES "^-[^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./usr/(.+)$")
        list(APPEND packaged "${CMAKE_MATCH_1}")
    elseif(entry MATCHES "^[^d]")
        message(FATAL_ERROR "unexpected entry in ${deb}: ${entry}")
    endif()
endforeach()
list(SORT packaged)
vesta_expect_same_files("The package" "${VESTA_INSTALLED_FILES}" "${packaged}")

# Every library the packaged program names (NEEDED) must come from a package in Depends.
file(MAKE_DIRECTORY "${out}/root")
execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${out}/root" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed on ${deb}")
endif()
set(program "${out}/root/usr/bin/vestalumen")
execute_process(COMMAND "${READELF}" -d "${program}" OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
execute_process(COMMAND "${LDD}" "${program}" OUTPUT_VARIABLE resolved)
string(REPLACE "\n" ";" resolved "${resolved}")
# "libqt6widgets6 (>= 6.3.0), libc6 (>= 2.34)" -> the package names alone
string(REGEX REPLACE " *\\([^)]*\\)" "" dependNames "${depends}")
string(REGEX REPLACE " *[,|] *" ";" dependNames "${dependNames}")
set(libraries "")
foreach(item IN LISTS needed)
    string(REGEX REPLACE ".*\\[(.+)\\]" "\\1" soname "${item}")
    set(path "")
    foreach(line IN LISTS resolved)
        # "\tlibstdc++.so.6 => /lib/x86_64-linux-gnu/libstdc++.so.6 (0x...)"; a soname may hold
        # regex characters, so it is compared as text.
        string(STRIP "${line}" line)
        string(FIND "${line}" "${soname} => " at)
        if(at EQUAL 0 AND line MATCHES " => ([^ ]+) ")
            set(path "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(path STREQUAL "")
        message(FATAL_ERROR "ldd does not resolve ${soname} for ${program}")
    endif()
    # dpkg records the path the package installed; with /lib merged into /usr/lib, ldd may
    # name the other of the two.
    execute_process(COMMAND "${DPKG}" -S "${path}" RESULT_VARIABLE status OUTPUT_VARIABLE owner
        ERROR_QUIET)
    if(NOT status EQUAL 0)
        if(path MATCHES "^/usr(/.*)$")
            set(path "${CMAKE_MATCH_1}")
        else()
            set(path "/usr${path}")
        endif()
        execute_process(COMMAND "${DPKG}" -S "${path}" RESULT_VARIABLE status
            OUTPUT_VARIABLE owner ERROR_QUIET)
    endif()
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "no installed package owns ${path} (${soname})")
    endif()
    string(REGEX REPLACE "^([^:,]+).*" "\\1" owner "${owner}")
    if(NOT owner IN_LIST dependNames)
        message(FATAL_ERROR "${soname} comes from ${owner}, which Depends does not name: ${depends}")
    endif()
    list(APPEND libraries "${soname} (${owner})")
endforeach()
# The program is a Qt Widgets program: these must be among them.
foreach(wanted libqt6core6 libqt6gui6 libqt6widgets6)
    if(NOT wanted IN_LIST dependNames)
        message(FATAL_ERROR "Depends does not name ${wanted}: ${depends}")
    endif()
endforeach()
# libcurl is loaded by name on the first transfer, not at start: no NEEDED entry names it, so the
# package must name it itself, as the package that holds the file the program loads.
if(needed MATCHES "libcurl")
    message(FATAL_ERROR "The program links libcurl at start: ${needed}")
endif()
execute_process(COMMAND "${DPKG}" -S "libcurl.so.4" OUTPUT_VARIABLE curlOwners RESULT_VARIABLE status)
string(REGEX MATCH "(^|\n)(libcurl4)[^:]*:[^\n]*/libcurl\\.so\\.4\n" curlOwner "${curlOwners}")
if(NOT status EQUAL 0 OR NOT curlOwner)
    message(FATAL_ERROR "No package on this machine holds libcurl.so.4: ${curlOwners}")
endif()
if(NOT "libcurl4" IN_LIST dependNames)
    message(FATAL_ERROR "Depends does not name libcurl4: ${depends}")
endif()

file(REMOVE_RECURSE "${out}")
message(STATUS "Depends: ${depends}")
message(STATUS "linked: ${libraries}")
