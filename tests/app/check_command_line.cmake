# The real program's command line: --help prints the usage and ends with 0; an option it does
# not know is refused by name with a non-zero status, before the window is built (no Data
# folder made, no port tried).
# Run with -DPROGRAM=<vestalumen> -DWORK_DIR=<a folder of its own>.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/config")
set(run ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "XDG_CONFIG_HOME=${WORK_DIR}/config"
    "XDG_DATA_HOME=${WORK_DIR}/data")

execute_process(COMMAND ${run} "${PROGRAM}" --help WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT status EQUAL 0 OR NOT out MATCHES "Usage: vestalumen" OR NOT out MATCHES "--log")
    message(FATAL_ERROR "--help: status ${status}, printed:\n${out}${err}")
endif()

execute_process(COMMAND ${run} "${PROGRAM}" --log --bogus WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(status EQUAL 0 OR NOT status MATCHES "^[0-9]+$" OR NOT err MATCHES "Unknown option: --bogus")
    message(FATAL_ERROR "--bogus: status ${status}, printed:\n${out}${err}")
endif()
if(EXISTS "${WORK_DIR}/Data")
    message(FATAL_ERROR "the window was built for an unknown option: it made ${WORK_DIR}/Data")
endif()
