# The files are git's, as scripts/format takes them: tracked ones and new ones not ignored, so
# the build folders stay out and a new folder of code is checked from its first file.
execute_process(COMMAND ${GIT} -c core.quotePath=false ls-files -co --exclude-standard
        -- *.cpp *.h
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE listed
    RESULT_VARIABLE listing
    ERROR_VARIABLE why)
if(NOT listing EQUAL 0)
    message(FATAL_ERROR "git could not list the files to check: ${why}")
endif()
string(REPLACE "\n" ";" listed "${listed}")
# A file deleted but not yet committed is still listed.
set(sources)
foreach(file ${listed})
    if(EXISTS ${SOURCE_DIR}/${file})
        list(APPEND sources ${file})
    endif()
endforeach()
if(NOT sources)
    message(FATAL_ERROR "git listed no C++ file in ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "clang-format would change the files above; run scripts/format")
endif()
