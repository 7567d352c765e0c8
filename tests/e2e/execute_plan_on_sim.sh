#!/usr/bin/env bash
# "--datecs-execute-print-plan" as an operator runs it, against the zelvane-sim
# program over TCP and over a serial port (a pty), checked in the program's
# output and exit code and in the simulator's journal.
#
#   execute_plan_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
#
# With an emulator (the Windows build: cmake/wine-run.sh) the program is
# Zelvane.exe under Wine, the simulator the native one, and the serial port
# a Wine COM device linked to the simulator's pty.
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
COM=COM15
com_link=""
sim_pid=""

fail() { echo "FAIL: $*" >&2; [[ -f out.txt ]] && { echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; } >&2; stop_sim; exit 1; }

if [[ ! -x "$SIM" ]]; then echo "zelvane-sim not found at $SIM (build the native tree first)" >&2; exit 1; fi
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
cp "$SRC"/examples/*.inp .

# A path as the program sees it: Wine reaches the host's files through Z:.
hostpath() { if [[ -n "$EMU" ]]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }

stop_sim() {
    if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=""; fi
    if [[ -n "$com_link" ]]; then rm -f "$com_link"; com_link=""; fi
}
trap stop_sim EXIT

# Starts a fresh register with the given faults; sets tcp_port and pty_path.
start_sim() {
    stop_sim
    rm -f journal.log sim.out
    local args=(--tcp-port 0 --pty --guard-scope register --journal journal.log --print-ms 20 --report-ms 50)
    for rule in "$@"; do args+=(--fault "$rule"); done
    "$SIM" "${args[@]}" >sim.out 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 200); do grep -q '^ready' sim.out 2>/dev/null && break; sleep 0.05; done
    grep -q '^ready' sim.out || fail "zelvane-sim did not start: $(cat sim.out)"
    tcp_port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' sim.out)
    pty_path=$(sed -n 's/^pty \(.*\)$/\1/p' sim.out)
}

# Writes zelvane.cfg for the connection kind (TCP or COM).
write_config() {
    {
        echo "logFolder=$(hostpath "$WORK/logs")"
        echo "defaultUnit=buc"
        if [[ $1 == TCP ]]; then
            echo "connectionType=TCP"; echo "tcpHost=127.0.0.1"; echo "tcpPort=$tcp_port"
        else
            echo "connectionType=COM"; echo "comPort=$COM"; echo "baudRate=115200"
        fi
    } >zelvane.cfg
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

# Runs the program; sets rc, and out.txt / err.txt with LF line ends.
run() {
    $EMU "$EXE" "$@" >out.txt 2>err.txt
    rc=$?
    sed -i 's/\r$//' out.txt err.txt
}

journal_count() { grep -c " $1 " journal.log; }
expect_rc() { [[ $rc == "$1" ]] || fail "$2: exit code $rc, expected $1"; }
expect_out() { grep -qF -- "$1" out.txt || fail "$2: stdout lacks \"$1\""; }
expect_err() { grep -qF -- "$1" err.txt || fail "$2: stderr lacks \"$1\""; }
expect_journal() { local n; n=$(journal_count "$1"); [[ $n == "$2" ]] || fail "$3: $n journal entries \"$1\", expected $2"; }

CONFIRM=(--confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action)

# 1. A sample receipt over TCP: printed once, the report and the result file written.
start_sim
write_config TCP
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg "${CONFIRM[@]}" --out sale.out --result-report report.txt
expect_rc 0 "TCP receipt"
expect_out "finalStatus=Success" "TCP receipt"
expect_out "planCommandCount=6" "TCP receipt"
expect_out "outFile=sale.out" "TCP receipt"
expect_out "resultReport=report.txt" "TCP receipt"
expect_journal receipt-close 1 "TCP receipt"
grep -q " receipt-close .*total=6.85" journal.log || fail "TCP receipt: total is not 6.85"
grep -q "DATECS Direct print plan execution" report.txt || fail "TCP receipt: report file"
[[ $(tr -d '\r' <sale.out | grep -c ',0;') == 4 ]] || fail "TCP receipt: result file $(cat sale.out)"
grep -q "9517" out.txt report.txt logs/* && fail "TCP receipt: the operator password appears in clear"
ls logs/datecs_direct_execution_*.log >/dev/null 2>&1 || fail "TCP receipt: no execution log"
ls logs/datecs_raw_*.log >/dev/null 2>&1 || fail "TCP receipt: no raw exchange log"

# 2. The same over a serial port.
start_sim
use_com
write_config COM
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg "${CONFIRM[@]}"
expect_rc 0 "serial receipt"
expect_out "finalStatus=Success" "serial receipt"
expect_journal receipt-close 1 "serial receipt"
expect_journal duplicate 0 "serial receipt"
# A second job on the same line right after: executed too (no repeated SEQ).
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg "${CONFIRM[@]}"
expect_rc 0 "second serial receipt"
expect_journal receipt-close 2 "second serial receipt"
expect_journal duplicate 0 "second serial receipt"
stop_sim

# 3. The close ran but its answer was lost: undetermined, no result file.
start_sim "cmd=56 action=lost"
write_config TCP
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg "${CONFIRM[@]}" --out lost.out
expect_rc 11 "lost close"
expect_out "finalStatus=Unknown" "lost close"
expect_err "No .out file written" "lost close"
[[ -e lost.out ]] && fail "lost close: a result file was written"
expect_journal receipt-close 1 "lost close"

# 4. NAK to a sale: stopped there, nothing after it, no retry.
start_sim "cmd=49 action=nak"
write_config TCP
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg "${CONFIRM[@]}" --out nak.out
expect_rc 1 "NAK"
expect_out "49 PROTOCOL_ERR message=Device returned NAK. No automatic retry was performed." "NAK"
expect_journal sale 0 "NAK"
[[ $(grep -c ' rx .*cmd=49' journal.log) == 1 ]] || fail "NAK: the sale was sent more than once"
tr -d '\r' <nak.out | grep -q '^S,1,02517985,0,1;' || fail "NAK: result file $(cat nak.out)"

# 5. Refusals before anything is sent.
frames=$(grep -c ' rx ' journal.log)
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg --confirm-real-fiscal-receipt
expect_rc 2 "two flags missing"
expect_out "Real fiscal receipt execution requires explicit confirmation." "two flags missing"
expect_out "No COM was opened." "two flags missing"
run --datecs-execute-print-plan cash_sale_units.inp zelvane.cfg "${CONFIRM[@]}" --out
expect_rc 1 "--out without a path"
[[ -s out.txt || -s err.txt ]] && fail "--out without a path printed something"
run --datecs-execute-print-plan invalid.inp zelvane.cfg "${CONFIRM[@]}"
expect_rc 10 "invalid job"
expect_err "Print plan build failed." "invalid job"
[[ $(grep -c ' rx ' journal.log) == "$frames" ]] || fail "refusals reached the register"

echo "execute_plan_on_sim: all cases passed"
