# What the scripts that run the built program share: EXE, EMULATOR and WORK
# come from the script's command line.

# Runs the program with the arguments after err_var in WORK; fails unless it
# exits with expected_code. The outputs come back with LF line ends (the
# Windows console streams write a line end as CR LF).
function(run expected_code out_var err_var)
  execute_process(COMMAND ${EMULATOR} "${EXE}" ${ARGN}
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "${expected_code}")
    message(FATAL_ERROR "${ARGN}: exit code ${code}, expected ${expected_code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

function(expect_contains text needle what)
  string(FIND "${text}" "${needle}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "${what}: missing \"${needle}\" in:\n${text}")
  endif()
endfunction()
