# Runs the fuzzer for a bounded time. New inputs it finds go into a fresh folder in the build
# tree, named first so the fuzzer writes there; the corpus in the source tree is only read.
#   -DFUZZER=... -DCORPUS=... -DWORK=... -DSECONDS=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/artifacts)
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1 -timeout=10
        -artifact_prefix=${WORK}/artifacts/ ${WORK}/new ${CORPUS}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the fuzzer stopped with ${status}; its input is in ${WORK}/artifacts")
endif()
file(REMOVE_RECURSE ${WORK}/new)
