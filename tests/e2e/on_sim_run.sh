# Sourced by the program tests that run the zelvane program against the
# zelvane-sim program over TCP (register_limits_on_sim.sh and the others): the
# confirmation flags, fail/stop_all, the Windows form of a path and the
# simulator started in a fresh work folder. The caller sets EXE, SIM, WORK,
# SRC and EMU first, and may define fail_details to print more on a failure.
CONFIRM=(--confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action)
sim_pid=""
bridge_pid=""

fail() {
    echo "FAIL: $*" >&2
    { echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; echo "--- journal"; tail -40 journal.log; } >&2 2>/dev/null
    if declare -F fail_details >/dev/null; then fail_details >&2 2>/dev/null; fi
    stop_all
    exit 1
}
stop_all() {
    if [[ -n "$bridge_pid" ]]; then kill -9 "$bridge_pid" 2>/dev/null; wait "$bridge_pid" 2>/dev/null; bridge_pid=""; fi
    if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=""; fi
}
trap stop_all EXIT

hostpath() { if [[ -n "$EMU" ]]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }

# A fresh work folder (the current folder from here on) and the simulator in
# it, journal in journal.log, its ports read (sim-shell.sh).
start_sim_in_work_folder() {
    if [[ ! -x "$SIM" ]]; then echo "zelvane-sim not found at $SIM (build the native tree first)" >&2; exit 1; fi
    rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
    : >out.txt; : >err.txt
    # shellcheck source=../../tools/sim/sim-shell.sh
    source "$SRC/tools/sim/sim-shell.sh"
    "$SIM" --tcp-port 0 --control-port 0 --journal journal.log >sim.out 2>&1 &
    sim_pid=$!
    sim_wait_for 100 grep -q '^ready' sim.out || fail "zelvane-sim did not start: $(cat sim.out)"
    sim_read_ports sim.out
}
