# Cyrillic and Romanian text on the command line of the built program (under
# Wine in the Windows build): a product text and a job file that exists only
# under its Unicode name. The expected texts are what the native program
# prints; the Windows program must print the same bytes whatever the
# system's ANSI code page. When a console is at hand
# (a pseudo-terminal through PTY_RUNNER, the "script" program) the same text
# must read correctly there too.
#   cmake -DEXE=<program> [-DEMULATOR=<runner>] [-DPTY_RUNNER=<script>] -DWORK=<scratch folder> -P exe_unicode.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

include(${CMAKE_CURRENT_LIST_DIR}/exe_run.cmake)

function(expect_equal actual expected what)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: got\n${actual}\nexpected\n${expected}")
  endif()
endfunction()

set(product "Хлеб ș")
set(job "чек-Brașov.inp")
set(result "чек-Brașov.out")

# A product text: its Windows-1251 bytes (the Romanian letter has no place in
# that code page and becomes its base letter).
run(0 out err --datecs-v1-build-frame 49 "${product}")
expect_contains("${out}" "\ndataHex=D5 EB E5 E1 20 73\n" "frame data of a Cyrillic and Romanian text")
expect_contains("${out}" "\nrawFrameHex=01 30 30 33 30 20 30 30 33 31 D5 EB E5 E1 20 73 05 30 35 3C 35 03\n" "frame bytes")

# A job file known only by its Unicode name, parsed and processed; the
# result file gets a Unicode name too.
file(WRITE "${WORK}/${job}" "S,1,______,_,__;${product}~unit~buc;A;1.50;2\r\nT,1,______,_,__;0;3.00\r\n")
run(0 out err --parse "${job}")
expect_equal("${out}" "Encoding: Utf8
Commands: 2

Line  Token  Type              Payload              Preview
----  -----  ----------------  -------------------  -------
1     S      SaleItem  ${product}~unit~buc;A;1.50;2  name=\"${product}~unit~buc\", tax=A, price=1.50, qty=2
2     T      Payment  0;3.00  paymentType=0, amount=3.00
" "--parse of a job file with a Unicode name")

run(0 out err --process-job "${job}" "${result}")
expect_contains("${out}" "\nInput: ${job}\nOutput: ${result}\nStatus: SUCCESS\n" "--process-job with Unicode names")
if(NOT EXISTS "${WORK}/${result}")
  message(FATAL_ERROR "--process-job: no result file under the name ${result}")
endif()
# Compared as hex: a text read would fold the CR LF line end.
file(READ "${WORK}/${result}" written HEX)
string(HEX "S,1,00000000,0,0;${product}~unit~buc;A;1.50;2;\r\nT,1,00000000,1,0;0;3.00;" expected)
expect_equal("${written}" "${expected}" "result file of the Unicode job (hex)")

# The same texts in a console. The pseudo-terminal's own line ends, cursor
# controls and window titles are not the program's and are dropped.
if(PTY_RUNNER)
  function(run_in_console out_var)
    set(command "")
    foreach(word IN LISTS EMULATOR ITEMS "${EXE}" ${ARGN})
      string(REPLACE "'" "'\\''" word "${word}")
      string(APPEND command " '${word}'")
    endforeach()
    # A wide terminal, so that no line wraps.
    execute_process(COMMAND "${PTY_RUNNER}" -qec "stty cols 9999 rows 50;${command}" /dev/null
                    WORKING_DIRECTORY "${WORK}"
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code STREQUAL "0")
      message(FATAL_ERROR "in a console: ${ARGN}: exit code ${code}\noutput:\n${out}\n${err}")
    endif()
    string(ASCII 27 esc)
    string(ASCII 7 bel)
    string(REGEX REPLACE "${esc}\\][^${bel}]*${bel}" "" out "${out}")
    string(REGEX REPLACE "${esc}\\[[0-9;?]*[A-Za-z]" "" out "${out}")
    string(REPLACE "\r" "" out "${out}")
    set(${out_var} "${out}" PARENT_SCOPE)
  endfunction()

  run_in_console(out --help)
  expect_contains("${out}" "Zelvane — Olvetra-compatible bridge core is ready.\n" "--help in a console")
  run_in_console(out --unit-parse-preview "${product}")
  expect_contains("${out}" "originalName=${product}\n" "a product text in a console")
  run_in_console(out --check-fixture "${job}")
  expect_contains("${out}" "${job}\n" "a Unicode file name in a console")

  # A text longer than one console write: no character may be cut in two.
  # (The console may draw a long line in pieces, moving the cursor over
  # blanks, so the text is checked for replacement characters and its last
  # word rather than compared whole.)
  string(REPEAT "${product} " 500 long)
  string(APPEND long "Brașov")
  run_in_console(out --unit-parse-preview "${long}")
  string(FIND "${out}" "�" replaced)
  string(REGEX MATCHALL "Brașov\n" ends "${out}")
  list(LENGTH ends endCount)
  if(NOT replaced EQUAL -1 OR NOT endCount EQUAL 2)
    message(FATAL_ERROR "a long product text in a console: cut characters or a lost end in:\n${out}")
  endif()
else()
  message(STATUS "no pseudo-terminal runner: console output not checked")
endif()

file(REMOVE_RECURSE "${WORK}")
