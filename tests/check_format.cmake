file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
    ${SOURCE_DIR}/core/*.cpp ${SOURCE_DIR}/core/*.h
    ${SOURCE_DIR}/link/*.cpp ${SOURCE_DIR}/link/*.h
    ${SOURCE_DIR}/chart/*.cpp ${SOURCE_DIR}/chart/*.h
    ${SOURCE_DIR}/files/*.cpp ${SOURCE_DIR}/files/*.h
    ${SOURCE_DIR}/net/*.cpp ${SOURCE_DIR}/net/*.h
    ${SOURCE_DIR}/export/*.cpp ${SOURCE_DIR}/export/*.h
    ${SOURCE_DIR}/viewer/*.cpp ${SOURCE_DIR}/viewer/*.h
    ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
    ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
    ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "clang-format would change the files above; run scripts/format")
endif()
