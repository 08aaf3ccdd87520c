# The stored port name as Windows keeps it, looked at from outside the program with Wine's own
# reg.exe: stored by Memorizza Porta, read back at the next start, the default when there is none.
# Run with -DWINE_RUN=<build>/wine-run -DPROGRAM=<port_registry_tests.exe>.
set(key "HKEY_CURRENT_USER\\Software\\VestaLink\\VestaLink")
# By its full path: a bare name goes through Wine's start.exe, which launches it a second time
# through the shell, and that launch has been seen to fail under load with a message of its own.
set(reg_exe "C:\\windows\\system32\\reg.exe")

function(run_test name port)
    set(ENV{VESTA_PORT_NAME} "${port}")
    execute_process(COMMAND ${WINE_RUN} ${PROGRAM} --gtest_filter=PortRegistry.${name}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "PortRegistry.${name} with \"${port}\" failed:\n${output}")
    endif()
endfunction()

function(reg)
    execute_process(COMMAND ${WINE_RUN} ${reg_exe} ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(reg_result ${result} PARENT_SCOPE)
    set(reg_output "${output}" PARENT_SCOPE)
endfunction()

# Nothing stored: the window starts with the default.
reg(delete ${key} /f)
reg(query ${key} /v PORTA)
# Gone as reg.exe itself says it, not a reg.exe that never ran.
if(reg_result EQUAL 0 OR NOT reg_output MATCHES "Unable to find")
    message(FATAL_ERROR "PORTA is still there after it was deleted, or reg.exe did not run:\n"
        "${reg_output}")
endif()
run_test(StartUpShowsTheStoredName COM3)

# Stored by the button, found by reg.exe in the key and value named.
run_test(MemorizzaPortaStoresTheTypedName COM7)
reg(query ${key} /v PORTA)
if(NOT reg_result EQUAL 0 OR NOT reg_output MATCHES "PORTA[ \t]+REG_SZ[ \t]+COM7")
    message(FATAL_ERROR "reg query ${key} /v PORTA did not show COM7:\n${reg_output}")
endif()

# Changed from outside: the next start shows it.
reg(add ${key} /v PORTA /t REG_SZ /d COM12 /f)
if(NOT reg_result EQUAL 0)
    message(FATAL_ERROR "reg add failed:\n${reg_output}")
endif()
run_test(StartUpShowsTheStoredName COM12)
reg(delete ${key} /f)
