# Runs the built program itself (under Wine in the Windows build) the way a
# user would, and checks what it prints and the exit codes.
#   cmake -DEXE=<program> [-DEMULATOR=<runner>] -DWORK=<scratch folder> -P exe_smoke.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

include(${CMAKE_CURRENT_LIST_DIR}/exe_run.cmake)

run(0 out err --help)
expect_contains("${out}" "Zelvane\nVersion 0.4.8.2\nBuild type: Release\nZelvane — Olvetra-compatible bridge core is ready.\n" "--help")

run(0 out err --version)
expect_contains("${out}" "Zelvane 0.4.8.2\nBuild type: Release\n" "--version")

run(1 out err --no-such-option)
expect_contains("${err}" "Usage:\n  Zelvane.exe\n" "unknown option")
run(1 out err --help extra)
expect_contains("${err}" "Usage:\n" "--help with an argument")
run(1 out err --show-config a b)
expect_contains("${err}" "Usage:\n" "--show-config with two arguments")

run(0 out err --write-default-config zelvane.cfg)
expect_contains("${out}" "Wrote default config: " "--write-default-config")
run(1 out err --write-default-config zelvane.cfg)
expect_contains("${out}${err}" "Refusing to overwrite existing config file: " "--write-default-config again")

run(0 out err --show-config zelvane.cfg)
expect_contains("${out}" "datecsOperatorPassword=****" "--show-config masks the password")
expect_contains("${out}" "Validation: OK" "--show-config")

file(REMOVE_RECURSE "${WORK}")
