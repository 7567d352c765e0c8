#!/usr/bin/env bash
# "--folder-bridge-real" as a shop runs it, against the zelvane-sim program
# over TCP and over a serial port (a pty): job files dropped into the input
# folder become receipts in the simulator's journal, result files and a
# clean job store. Natively also the crash points: the program is killed
# without warning at a point of a job, started again, and the job must end
# up in the recovery area, never run again, with no second receipt.
#
#   folder_bridge_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
#
# With an emulator (the Windows build: cmake/wine-run.sh) the program is
# Zelvane.exe under Wine, the simulator the native one, the serial port a
# Wine COM device linked to the simulator's pty, and a run ends by itself
# after its 60 idle seconds.
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
COM=COM16
com_link=""
sim_pid=""
bridge_pid=""
CONFIRM=(--confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action)

fail() {
    echo "FAIL: $*" >&2
    { echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; echo "--- journal"; tail -40 journal.log; } >&2 2>/dev/null
    stop_all
    exit 1
}

if [[ ! -x "$SIM" ]]; then echo "zelvane-sim not found at $SIM (build the native tree first)" >&2; exit 1; fi
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1

hostpath() { if [[ -n "$EMU" ]]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }
# The headless bridge keeps its job store beside its settings file: the
# settings go into the store's folder just before each start.
store_ini() { mkdir -p "$WORK/store" && cp "$WORK/Zelvane.ini" "$WORK/store/Zelvane.ini" && hostpath "$WORK/store/Zelvane.ini"; }

stop_all() {
    if [[ -n "$bridge_pid" ]]; then kill -9 "$bridge_pid" 2>/dev/null; wait "$bridge_pid" 2>/dev/null; bridge_pid=""; fi
    if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=""; fi
    if [[ -n "$com_link" ]]; then rm -f "$com_link"; com_link=""; fi
}
trap stop_all EXIT

# shellcheck source=../../tools/sim/sim-shell.sh
source "$SRC/tools/sim/sim-shell.sh"

start_sim() {
    stop_all
    rm -rf journal.log sim.out store
    mkdir -p store/input
    local args=(--tcp-port 0 --pty --control-port 0 --guard-scope register --journal journal.log --print-ms 20 --report-ms 50)
    for rule in "$@"; do args+=(--fault "$rule"); done
    "$SIM" "${args[@]}" >sim.out 2>&1 &
    sim_pid=$!
    sim_wait_for 100 grep -q '^ready' sim.out || fail "zelvane-sim did not start: $(cat sim.out)"
    sim_read_ports sim.out
    tcp_port=$sim_tcp_port
    pty_path=$sim_pty_path
}

control() {
    local answer
    answer=$(sim_control "$1")
    [[ $answer == OK* ]] || fail "control $1: $answer"
}

write_settings() {
    local store=$WORK/store
    {
        echo "[Bridge]"
        echo "inputFolder=$(hostpath "$store/input")"
        echo "inputMask=*.inp"
        echo "outputFolder=$(hostpath "$store/output")"
        echo "errorFolder=$(hostpath "$store/error")"
        echo "logFolder=$(hostpath "$store/logs")"
        echo "pollIntervalMs=100"
        echo "stableFileChecks=2"
        echo "stableFileDelayMs=50"
        echo "[DATECS]"
        if [[ $1 == TCP ]]; then
            echo "connectionType=TCP"; echo "tcpHost=127.0.0.1"; echo "tcpPort=$tcp_port"
        else
            echo "connectionType=COM"; echo "comPort=$COM"; echo "baudRate=115200"
        fi
        echo "datecsOperatorPassword=9517"
        echo "defaultUnit=buc"
        echo "[Application]"
        echo "uiLanguage=en"
    } >Zelvane.ini
}

use_com() {
    if [[ -n "$EMU" ]]; then
        local prefix=${ZLV_WINEPREFIX:-$SRC/build/windows/wineprefix}
        com_link="$prefix/dosdevices/${COM,,}"
        ln -sf "$pty_path" "$com_link"
    else
        export "ZELVANE_$COM=$pty_path"
    fi
}

start_bridge() {
    $EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
    bridge_pid=$!
}

# Ends the run as the console does (Ctrl+C, SIGINT); under Wine the run
# ends by itself after its idle minute. Sets rc.
stop_bridge() {
    [[ -z "$EMU" ]] && kill -INT "$bridge_pid"
    wait "$bridge_pid"
    rc=$?
    bridge_pid=""
    sed -i 's/\r$//' out.txt err.txt
}

drop() { cp "$SRC/examples/$1" store/input/; }
input_empty() { [[ -z "$(ls -A store/input)" ]]; }
count() { grep -c " $1 " journal.log; }
fiscal_frames_since() { tail -n +"$(( $1 + 1 ))" journal.log | grep -cE ' rx .*cmd=(48|49|53|56|38|42|39|70|69) '; }
expect_count() { local n; n=$(count "$1"); [[ $n == "$2" ]] || fail "$3: $n journal entries \"$1\", expected $2"; }
journal_has() { grep -qE "$1" journal.log; }
one_job_in() { [[ $(find "store/$1" -mindepth 2 -maxdepth 2 -name job.meta | wc -l) == 1 ]]; }

# 1. Over TCP: two receipts' worth of jobs and an invalid one.
start_sim
write_settings TCP
drop cash_sale_units.inp; drop x_report.inp; drop invalid.inp
start_bridge
sim_wait_for 600 input_empty || fail "TCP: the input folder did not drain"
sim_wait_for 600 test -e store/output/x_report.out || fail "TCP: no result file for the X report"
stop_bridge
[[ $rc == 0 ]] || fail "TCP: exit code $rc"
grep -qF "Folder bridge armed for input folder: $(hostpath "$WORK/store/input")" out.txt || fail "TCP: no armed line"
expect_count receipt-close 1 "TCP"
expect_count report-x 1 "TCP"
[[ -e store/output/cash_sale_units.out ]] || fail "TCP: no result file for the receipt"
[[ -e store/error/invalid.inp ]] || fail "TCP: the invalid job is not in the error folder"
[[ -z "$(find store/work store/recovery -mindepth 1 2>/dev/null)" ]] || fail "TCP: the job store is not clean"
# As a word: a job id or a time stamp may hold the same four digits.
grep -rqw "9517" out.txt err.txt store/logs store/output && fail "TCP: the operator password appears in clear"

# 2. Over a serial port.
start_sim
use_com
write_settings COM
drop cash_sale_units.inp
start_bridge
sim_wait_for 600 test -e store/output/cash_sale_units.out || fail "serial: no result file"
stop_bridge
[[ $rc == 0 ]] || fail "serial: exit code $rc"
expect_count receipt-close 1 "serial"
expect_count duplicate 0 "serial"
input_empty || fail "serial: the input was not disposed of"

# 3. A job store that cannot be used at start: exit 3, nothing claimed.
start_sim
write_settings TCP
drop cash_sale_units.inp
echo "not a folder" >store/work
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt
rc=$?
[[ $rc == 3 ]] || fail "blocked store: exit code $rc, expected 3"
[[ -e store/input/cash_sale_units.inp ]] || fail "blocked store: the input was touched"
[[ $(grep -c ' rx ' journal.log) == 0 ]] || fail "blocked store: the register was used"

# 3b. A work folder beside the input folder that holds the user's own
# folders: they stay as they are, each is reported, and jobs run as usual.
start_sim
write_settings TCP
mkdir -p store/work/userdocs store/work/photos store/work/emptyfolder
echo "my thesis" >store/work/userdocs/thesis.txt
echo "jpeg" >store/work/photos/a.jpg
drop cash_sale_units.inp
start_bridge
sim_wait_for 600 test -e store/output/cash_sale_units.out || fail "foreign folders: no result file"
stop_bridge
[[ $rc == 0 ]] || fail "foreign folders: exit code $rc"
[[ $(cat store/work/userdocs/thesis.txt) == "my thesis" && $(cat store/work/photos/a.jpg) == "jpeg" ]] ||
    fail "foreign folders: the user's files changed"
[[ -d store/work/emptyfolder ]] || fail "foreign folders: the empty folder was deleted"
[[ -z "$(find store/work store/recovery -name job.meta)" ]] || fail "foreign folders: a record was written into them"
[[ -z "$(find store/recovery -mindepth 1)" ]] || fail "foreign folders: something was moved to recovery"
for f in userdocs photos emptyfolder; do
    [[ $(grep -c "StoreEntryLeft $f" out.txt) == 1 ]] || fail "foreign folders: $f not reported exactly once"
done
expect_count receipt-close 1 "foreign folders"

if [[ -n "$EMU" ]]; then
    echo "folder_bridge_on_sim: all cases passed"
    exit 0
fi

# 4. Crash points: the register holds the answer to one command (it has run
# it) while the program is killed; then the program starts again.
crash_case() {
    local name=$1 rule=$2 seen=$3 settle=${4:-0} stage=${5:-}
    start_sim "$rule"
    write_settings TCP
    drop cash_sale_units.inp
    start_bridge
    sim_wait_for 300 journal_has "$seen" || fail "$name: the register never saw $seen"
    sleep "$settle"
    kill -9 "$bridge_pid"; wait "$bridge_pid" 2>/dev/null; bridge_pid=""
    one_job_in work || fail "$name: the killed job is not in the work area"
    local opened; opened=$(count receipt-open)
    control "clear-faults"
    local mark; mark=$(wc -l <journal.log)
    start_bridge
    sim_wait_for 300 one_job_in recovery || fail "$name: the job did not reach the recovery area after the restart"
    stop_bridge
    [[ $rc == 0 ]] || fail "$name: restart exit code $rc"
    [[ -z "$(find store/work -mindepth 1 2>/dev/null)" ]] || fail "$name: work area not empty after the restart"
    [[ $(fiscal_frames_since "$mark") == 0 ]] || fail "$name: the restart sent fiscal commands again"
    [[ $(count receipt-open) == "$opened" ]] || fail "$name: a second receipt was opened"
    (( opened <= 1 )) || fail "$name: $opened receipts opened"
    [[ -e store/output/cash_sale_units.out ]] && fail "$name: a result file was left for an unfinished job"
    if [[ -n $stage ]]; then
        # The record says how far the job got, not "claimed".
        local meta; meta=$(find store/recovery -name job.meta)
        grep -qx "currentStage=$stage" "$meta" || fail "$name: stage in the record: $(grep currentStage "$meta")"
        grep -qx "mutationSafety=mutation_may_have_started" "$meta" || fail "$name: mutation state not kept"
    fi
    echo "crash point $name: ok"
}
# The first command 90 is the read of the register at start, the second the
# job's own.
crash_case "after job.meta, before the plan" "cmd=90 nth=2 action=delay ms=600000" " fault .*cmd=90 "
crash_case "after 48" "cmd=48 action=delay ms=600000" " receipt-open " 0 fiscal_command_about_to_be_sent
# The receipt the killed job opened is still open: the restarted bridge reads
# the register first, and the next job waits in the input folder.
mark=$(wc -l <journal.log)
drop x_report.inp
start_bridge
sim_wait_for 100 grep -q "open receipt on this ECC blocks new claims" out.txt || fail "open receipt: no claim block"
stop_bridge
[[ -e store/input/x_report.inp ]] || fail "open receipt: the next job was claimed"
[[ $(find store/recovery -name job.meta | wc -l) == 1 ]] || fail "open receipt: another job was parked in recovery"
[[ $(fiscal_frames_since "$mark") == 0 ]] || fail "open receipt: fiscal commands were sent"
crash_case "after 49" "cmd=49 nth=3 action=delay ms=600000" " rx .*cmd=49 " 0 fiscal_command_about_to_be_sent
crash_case "after 53" "cmd=53 action=delay ms=600000" " payment " 0 fiscal_command_about_to_be_sent
crash_case "after 56, before the result file" "cmd=56 action=delay ms=600000" " receipt-close " 0 \
    fiscal_command_about_to_be_sent
# The connection closes at every identity read, the one at start included:
# the bridge waits 5 s before the job's next try, and is killed meanwhile.
crash_case "during a pre-mutation retry wait" "cmd=90 count=* action=close" " disconnect " 2

echo "folder_bridge_on_sim: all cases passed"
