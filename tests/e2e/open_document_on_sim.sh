#!/usr/bin/env bash
# The register's open document before fiscal work, against the zelvane-sim
# program over TCP: the headless bridge sends no job's first fiscal command,
# and neither tool sends a Z report or a drawer opening, unless a command 76
# read of this run showed no document open. A kept job's open receipt, one no
# job accounts for and an unread state keep new jobs in the input folder; a
# job stopped before anything fiscal was sent goes back there and prints once
# at the next start.
#
#   open_document_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> <part> [emulator]
#
# <part> 1 runs cases 1 to 4, 2 the cases from 5 on: each half in a work
# folder and with a simulator of its own (under Wine every bridge run here
# ends by itself after its idle minute, which makes the whole a long test).
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 PART=$5 EMU=${6:-}
part() { [[ $PART == "$1" ]]; }
# shellcheck source=on_sim_run.sh
source "$SRC/tests/e2e/on_sim_run.sh"
fail_details() { echo "--- store"; find store -type f | sort; }
start_sim_in_work_folder

SALE=$'S;Milk~unit~buc;A;1.00;1\r\nT\r\n'
count() { grep -c " $1 " journal.log; }
frames() { grep -cE " rx .*cmd=$1 " journal.log; }
said() { tr -d '\r' <out.txt | grep -qF -- "$1"; }
archived() { [[ -e "store/archive/$1" ]]; }
meta_has() { tr -d '\r' <"$1/job.meta" | grep -qx -- "$2"; }
kept_folder_of() { grep -lx "originalInputName=$1" store/recovery/*/job.meta 2>/dev/null | head -1 | xargs -r dirname; }
recovery_empty() { [[ -z $(ls -A store/recovery 2>/dev/null) ]]; }

write_store_settings "$WORK/store/archive"
fresh_store() { rm -rf store && mkdir -p store/input store/output store/archive store/error; }
start_bridge() {
    : >out.txt
    $EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
    bridge_pid=$!
}
# Natively SIGINT ends the run at once; under Wine the run ends by itself
# once idle (the bridge pauses itself in every case here).
stop_bridge() {
    [[ -z "$EMU" ]] && kill -INT "$bridge_pid"
    wait "$bridge_pid"; local rc=$?; bridge_pid=""
    [[ $rc == 0 ]] || fail "$1: exit code $rc"
}

if part 1; then
# 1. J1 is kept after the answer to its payment was lost: paid and open on
# the register. The next start loses its own command 76 answer; J2 waits in
# the input folder behind J1's receipt and nothing fiscal of it is sent.
fresh_store
sim_control "fault cmd=53 action=lost count=1" >/dev/null
printf '%s' "$SALE" >store/input/j1.inp
start_bridge
sim_wait_for 600 said "NeedsOperator j1.inp" || fail "J1 was not kept"
stop_bridge "J1"
opened=$(frames 48)
sim_control "fault cmd=76 action=lost count=1" >/dev/null
printf '%s' "$SALE" >store/input/j2.inp
start_bridge
sim_wait_for 900 said "Paused j1.inp: open receipt on this ECC blocks new claims" || fail "J2: the bridge did not pause behind J1"
stop_bridge "J2"
[[ $(frames 48) == "$opened" ]] || fail "J2: a receipt was opened onto J1's"
[[ -e store/input/j2.inp ]] || fail "J2 is not back in the input folder"
[[ -z $(ls store/output) ]] || fail "J2: a result file was written: $(ls store/output)"
[[ -z $(kept_folder_of j2.inp) ]] || fail "J2 was kept"

# 2. An open receipt no kept job accounts for (J1's record is gone): the
# bridge says so and waits; once the receipt is closed J2 prints once.
rm -rf store/recovery
opened=$(frames 48)
start_bridge
sim_wait_for 900 said "has an open fiscal receipt that no kept job accounts for; new jobs wait in the input folder until it is closed" ||
    fail "unaccounted receipt: not said"
stop_bridge "unaccounted receipt"
[[ $(frames 48) == "$opened" ]] || fail "unaccounted receipt: a receipt was opened onto it"
[[ -e store/input/j2.inp ]] || fail "unaccounted receipt: J2 is not in the input folder"
sim_control "set receipt none" >/dev/null
closed=$(count receipt-close)
start_bridge
sim_wait_for 600 archived j2.inp || fail "J2 was not printed once the receipt closed"
stop_bridge "J2 printed"
[[ $(count receipt-close) == $((closed + 1)) ]] || fail "J2: not exactly one receipt"
[[ -n $(ls store/output) ]] || fail "J2: no result file"

# 3. A stop in the retry wait before anything was sent: the job goes back to
# the input folder and the next start prints it once (natively: SIGINT).
if [[ -z "$EMU" ]]; then
    fresh_store
    sim_control "fault cmd=90 nth=2 action=noanswer count=1" >/dev/null  # the first 90 is the start-up read
    closed=$(count receipt-close)
    printf '%s' "$SALE" >store/input/j4.inp
    start_bridge
    sim_wait_for 600 said "PreMutationRetry j4.inp" || fail "J4: no retry"
    stop_bridge "J4 retry"
    [[ -e store/input/j4.inp ]] || fail "J4 is not back in the input folder"
    recovery_empty || fail "J4 went to recovery: $(ls store/recovery)"
    start_bridge
    sim_wait_for 600 archived j4.inp || fail "J4 was not printed at the next start"
    stop_bridge "J4 printed"
    [[ $(count receipt-close) == $((closed + 1)) ]] || fail "J4: not exactly one receipt"
    [[ -e store/output/j4.out ]] || fail "J4: no result file"
    recovery_empty || fail "J4: something in recovery: $(ls store/recovery)"
    said "Kept in recovery" && fail "J4: a kept job was reported"
fi
fi

# 4. Z report and drawer jobs from the command line: refused before sending
# while a receipt is open or the state is unread, sent once it reads closed.
mkdir -p cli
printf 'A;Z\r\n' >cli/z.inp
printf 'O\r\n' >cli/o.inp
cat >job.cfg <<CFG
logFolder=$(hostpath "$WORK/cli")
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$sim_tcp_port
datecsOperatorPassword=9517
defaultUnit=buc
CFG
run_job() {  # run_job NAME: --process-job-real cli/NAME.inp into cli/NAME.out; sets rc
    rm -f "cli/$1.out"
    $EMU "$EXE" --process-job-real "$(hostpath "$WORK/cli/$1.inp")" "$(hostpath "$WORK/cli/$1.out")" \
        "$(hostpath "$WORK/job.cfg")" "${CONFIRM[@]}" >out.txt 2>err.txt
    rc=$?
}
result_code() { tr -d '\r' <"cli/$1.out" | cut -d';' -f1 | cut -d, -f5; }
if part 1; then
sim_control "set receipt fiscal" >/dev/null
reports=$(frames 69) drawers=$(frames 106)
# name, expected exit code, result code, words
while read -r name code words; do
    run_job "$name"
    [[ $rc == 10 ]] || fail "$name onto an open receipt: exit code $rc"
    [[ $(result_code "$name") == "$code" ]] || fail "$name onto an open receipt: $(cat "cli/$name.out")"
    said "$words" || fail "$name: the open receipt is not named"
done <<'CASES'
z 3 a fiscal receipt is open on the register
o 4 a fiscal receipt is open on the register
CASES
sim_control "set receipt none" >/dev/null
sim_control "fault cmd=76 action=error code=-112003 count=2" >/dev/null
for name in z o; do
    run_job "$name"
    [[ $rc == 10 ]] || fail "$name with 76 unread: exit code $rc"
    [[ $(result_code "$name") == 3 ]] || fail "$name with 76 unread: $(cat "cli/$name.out")"
    said "the register's receipt state was not read" || fail "$name: the unread state is not named"
done
[[ $(frames 69) == "$reports" && $(frames 106) == "$drawers" ]] || fail "command line: a Z or drawer was sent"
# A Z report due, answered on 76: the Z report is the very report asked
# for and goes; the drawer does not.
sim_control "fault cmd=76 action=error code=-111024 count=2" >/dev/null
run_job o
[[ $rc == 10 && $(result_code o) == 3 ]] || fail "drawer with 76 answering a due Z: exit code $rc, $(cat cli/o.out)"
[[ $(frames 106) == "$drawers" ]] || fail "the drawer was sent on a due-Z answer"
run_job z
[[ $rc == 0 && $(result_code z) == 0 ]] || fail "Z with 76 answering a due Z: exit code $rc, $(cat cli/z.out)"
for name in o z; do
    run_job "$name"
    [[ $rc == 0 && $(result_code "$name") == 0 ]] || fail "$name on a closed register: exit code $rc, $(cat "cli/$name.out")"
done
[[ $(count report-z) -ge 1 && $(count drawer) -ge 1 ]] || fail "command line: the Z report or the drawer did not run"
echo "open_document_on_sim: cases 1 to 4 passed"
exit 0
fi

# 5. The same jobs through the bridge: refused with their result file while
# the state is unread; a Z the register refuses is kept as a report.
fresh_store
sim_control "fault cmd=76 action=error code=-112003 count=*" >/dev/null
printf 'O\r\n' >store/input/o.inp
reports=$(frames 69) drawers=$(frames 106)
start_bridge
sim_wait_for 600 test -e store/error/o.inp || fail "bridge drawer with 76 unread: not refused"
sim_control "clear-faults" >/dev/null
[[ $(frames 106) == "$drawers" ]] || fail "bridge: the drawer was sent with 76 unread"
[[ $(tr -d '\r' <store/output/o.out | cut -d';' -f1 | cut -d, -f5) == 3 ]] || fail "bridge drawer: $(cat store/output/o.out)"
sim_control "fault cmd=69 action=error code=-111016" >/dev/null
printf 'A;Z\r\n' >store/input/z.inp
sim_wait_for 600 said "Kept in recovery: z.inp" || fail "bridge: the refused Z was not kept"
stop_bridge "bridge Z"
said "the register refused the Z report; no receipt was printed for this job" || fail "bridge Z: wrong words"
said "its receipt may have been printed" && fail "bridge Z: speaks of a receipt"
meta_has "$(kept_folder_of z.inp)" "mutationSafety=no_mutation_occurred" || fail "bridge Z: $(cat "$(kept_folder_of z.inp)/job.meta")"
[[ $(frames 69) == $((reports + 1)) ]] || fail "bridge Z: not sent once"

# 6. A receipt closed by a job spares the next job its command 76 read only
# while no answer contradicts it: J6 goes without one; another fiscal number
# before J7 has J7 read it first; a receipt opened at the keypad before J8
# shows in J8's identity answer, and J8 waits in the input folder.
fresh_store
sim_control "clear-faults" >/dev/null
start_bridge
printf '%s' "$SALE" >store/input/j5.inp
sim_wait_for 600 archived j5.inp || fail "J5 was not printed"
reads=$(frames 76)
printf '%s' "$SALE" >store/input/j6.inp
sim_wait_for 600 archived j6.inp || fail "J6 was not printed"
[[ $(frames 76) == "$reads" ]] || fail "J6: command 76 was read though J5 proved no document open"
sim_control "set fiscal-number 02517986" >/dev/null
printf '%s' "$SALE" >store/input/j7.inp
sim_wait_for 600 archived j7.inp || fail "J7 was not printed on the other register"
[[ $(frames 76) == $((reads + 1)) ]] || fail "J7: no command 76 read on another register"
sim_control "set receipt fiscal" >/dev/null
opened=$(frames 48)
printf '%s' "$SALE" >store/input/j8.inp
sim_wait_for 900 said "has an open fiscal receipt that no kept job accounts for" || fail "J8: the keypad receipt was not read"
stop_bridge "J8"
[[ $(frames 48) == "$opened" ]] || fail "J8: a receipt was opened onto the keypad receipt"
[[ -e store/input/j8.inp ]] || fail "J8 is not back in the input folder"
[[ -z $(kept_folder_of j8.inp) ]] || fail "J8 was kept"
sim_control "set receipt none" >/dev/null
sim_control "set fiscal-number 02517985" >/dev/null

# 7. What an answer proves, read one way. A Z report due, answered on 76
# while a receipt is open, sends no Z report from the command line.
sim_control "clear-faults" >/dev/null
sim_control "set receipt fiscal" >/dev/null
sim_control "fault cmd=76 action=error code=-111024 count=1" >/dev/null
reports=$(frames 69)
run_job z
[[ $rc == 10 && $(result_code z) == 3 ]] || fail "Z with a due Z answered onto an open receipt: exit code $rc, $(cat cli/z.out)"
[[ $(frames 69) == "$reports" ]] || fail "a Z report was sent onto an open receipt"
sim_control "set receipt none" >/dev/null
# The bridge: a close answered -111016 while its receipt still shows open is
# kept as undetermined with the register's code on its record; a wrong
# operator password refusing 48 is kept as proof that nothing was printed.
fresh_store
sim_control "fault cmd=56 action=error code=-111016 count=1" >/dev/null
printf '%s' "$SALE" >store/input/c1.inp
start_bridge
sim_wait_for 600 said "NeedsOperator c1.inp" || fail "C1 was not kept"
stop_bridge "C1"
kept=$(kept_folder_of c1.inp)
meta_has "$kept" "deviceResultCode=-111016" || fail "C1: no device code: $(cat "$kept/job.meta")"
meta_has "$kept" "mutationSafety=ambiguous_after_later_mutation" || fail "C1: $(cat "$kept/job.meta")"
[[ -z $(ls store/output) ]] || fail "C1: a result file was written: $(ls store/output)"
sim_control "set receipt none" >/dev/null
fresh_store
sim_control "fault cmd=48 action=error code=-102002 count=1" >/dev/null
printf '%s' "$SALE" >store/input/p1.inp
start_bridge
sim_wait_for 600 said "Kept in recovery: p1.inp" || fail "P1 was not kept"
stop_bridge "P1"
said "the register refused it before a receipt was opened; nothing was printed for it" || fail "P1: wrong words"
meta_has "$(kept_folder_of p1.inp)" "mutationSafety=no_mutation_occurred" ||
    fail "P1: $(cat "$(kept_folder_of p1.inp)/job.meta")"
sim_control "clear-faults" >/dev/null

echo "open_document_on_sim: cases 5 to 7 passed"
