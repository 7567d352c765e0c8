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
# The headless bridge keeps its job store beside its settings file: the
# settings go into the store's folder just before each start.
store_ini() { mkdir -p "$WORK/store" && cp "$WORK/Zelvane.ini" "$WORK/store/Zelvane.ini" && hostpath "$WORK/store/Zelvane.ini"; }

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

# Zelvane.ini for the headless bridge on the store under $WORK/store and the
# simulator over TCP. $1 is the archive folder ("" for none: a printed job
# file is deleted); further arguments replace the [DATECS] line
# "defaultUnit=buc".
write_store_settings() {
    local archive=$1
    shift
    {
        echo "[Bridge]"
        echo "inputFolder=$(hostpath "$WORK/store/input")"
        echo "inputMask=*.inp"
        echo "outputFolder=$(hostpath "$WORK/store/output")"
        echo "errorFolder=$(hostpath "$WORK/store/error")"
        if [[ -n $archive ]]; then
            echo "archiveFolder=$(hostpath "$archive")"
            echo "successInputAction=Archive"
        fi
        echo "logFolder=$(hostpath "$WORK/store/logs")"
        echo "pollIntervalMs=100"
        echo "stableFileChecks=2"
        echo "stableFileDelayMs=50"
        echo "[DATECS]"
        echo "connectionType=TCP"; echo "tcpHost=127.0.0.1"; echo "tcpPort=$sim_tcp_port"
        echo "datecsOperatorPassword=9517"
        if (($#)); then printf '%s\n' "$@"; else echo "defaultUnit=buc"; fi
        echo "[Application]"
        echo "uiLanguage=en"
    } >Zelvane.ini
}
