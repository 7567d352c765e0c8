#!/usr/bin/env bash
# What the register answers and refuses, run as a shop runs it against the
# zelvane-sim program over TCP: the headless bridge refuses the jobs the
# register would refuse with the receipt open (a void before its sale, a
# second subtotal correction, a void that takes the total below zero) with
# nothing sent, prints a sale with the
# settings file's default unit and a display line of 20 Cyrillic letters,
# and keeps a job whose last payment the register answers "D" in recovery
# with no close sent; settings the register cannot take (a unit of 7, a QR
# text its request cannot hold) stop the bridge at start; "--process-job-real"
# on a 32-column register cuts a text line to 30 and says so, and stops
# before the close after a "D" answer; "--datecs-execute-print-plan" shows
# the planner's warnings; a raw request over 213 data bytes is refused with
# nothing sent; with the QR code on, a register that does not know command 84
# still has every receipt closed and answered, and the refusal noted.
#
#   register_fidelity_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
# shellcheck source=on_sim_run.sh
source "$SRC/tests/e2e/on_sim_run.sh"
start_sim_in_work_folder
set_state() { [[ $(sim_control "set $1 $2") == OK* ]] || fail "zelvane-sim refused set $1 $2"; }

write_settings() { write_store_settings "" "${1:-defaultUnit=buc}" ${2:+"$2"}; }
input_empty() { [[ -z "$(ls -A store/input)" ]]; }
recovery_job() { [[ -n "$(find store/recovery -name job.meta 2>/dev/null)" ]]; }
# "Добро пожаловать в магазин": 26 letters; the display shows the first 20.
WELCOME=$'\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD0\xBE \xD0\xBF\xD0\xBE\xD0\xB6\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C \xD0\xB2 \xD0\xBC\xD0\xB0\xD0\xB3\xD0\xB0\xD0\xB7\xD0\xB8\xD0\xBD'
WELCOME20=$'\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD0\xBE \xD0\xBF\xD0\xBE\xD0\xB6\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C \xD0\xB2 \xD0\xBC'

# 1. The headless bridge: the jobs the register would refuse halfway go to
# the error folder with nothing of them sent; a sale without a unit of its
# own carries the settings file's; the display shows 20 letters.
rm -rf store && mkdir -p store/input
write_settings
printf 'S;Deposit back~unit~buc;A;-0.50;1\nS;Beer~unit~buc;A;2.00;1\nT\n' >store/input/void_first.inp
printf 'S;Milk~unit~buc;A;2.00;1\nT;7\nC;3;0.10\nS;Bread~unit~buc;A;1.00;1\nT;7\nC;3;0.10\nT\n' \
    >store/input/two_corrections.inp
# A void after the subtotal correction that takes the total to -2.00.
printf 'S;Cheese~unit~buc;A;10.00;1\nT;7\nC;3;2.00\nS;Cheese back~unit~buc;A;-10.00;1\nS;Jam~unit~buc;A;5.00;1\nT;0;3.00\n' \
    >store/input/void_past_total.inp
printf 'S;Plain tea;A;1.00;1\nT\n' >store/input/no_unit.inp
printf 'W;%s;Total 5.00\n' "$WELCOME" >store/input/display.inp
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
bridge_pid=$!
sim_wait_for 600 input_empty || fail "bridge: the input folder did not drain"
for name in void_first two_corrections void_past_total; do
    sim_wait_for 300 test -e "store/error/$name.inp" || fail "bridge: $name is not in the error folder"
done
for name in no_unit display; do
    sim_wait_for 300 test -e "store/output/$name.out" || fail "bridge: no result file for $name"
done
[[ $(grep -c ' receipt-open ' journal.log) == 1 ]] || fail "bridge: receipts opened: $(grep -c ' receipt-open ' journal.log)"
grep -qE ' rx .*(Deposit back|Bread|Cheese)' journal.log && fail "bridge: a refused job reached the register"
grep -q ' refused ' journal.log && fail "bridge: the register refused a command"
grep -q ' sale slip=[0-9]* name=Plain tea .* unit=buc ' journal.log || fail "bridge: the sale lacks the default unit"
grep -q " display upper=$WELCOME20\$" journal.log || fail "bridge: the display line is not 20 letters"

# 2. The register's total is 3 cents above the job's (its own rounding): the
# last payment is answered "D"; no close follows, the job waits in recovery.
set_state total-skew 0.03
printf 'S;Milk~unit~buc;A;1.00;1\nT;0;1.00\n' >store/input/short.inp
sim_wait_for 600 recovery_job || fail "short payment: the job is not in recovery"
[[ -z "$EMU" ]] && kill -INT "$bridge_pid"
wait "$bridge_pid"; rc=$?; bridge_pid=""
[[ $rc == 0 ]] || fail "bridge: exit code $rc"
grep -q ' payment slip=[0-9]* mode=0 amount=1.00 due=0.03' journal.log || fail "short payment: no D answer"
after=$(sed -n '/ payment slip=[0-9]* mode=0 amount=1.00 due=0.03/,$p' journal.log)
grep -q ' rx .*cmd=56 ' <<<"$after" && fail "short payment: a close was sent after the D answer"
[[ -e store/output/short.out ]] && fail "short payment: a result file was written"
set_state total-skew 0
set_state receipt none

# 3. Settings the register cannot take stop the bridge at start, nothing
# touched: a unit of 7 characters, an enabled QR text longer than its
# request holds.
for setting in "defaultUnit=pieces7|defaultUnit must be at most 6 characters" \
    "defaultUnit=buc|advertisingQrData must be at most 208 characters"; do
    line=${setting%%|*} message=${setting#*|}
    rm -rf store && mkdir -p store/input
    extra=""
    [[ $message == advertising* ]] && extra=$(printf 'advertisingQrEnabled=true\nadvertisingQrSize=5\nadvertisingQrData=%s' "$(printf 'q%.0s' {1..250})")
    write_settings "$line" "$extra"
    printf 'S;Milk~unit~buc;A;1.00;1\nT\n' >store/input/good.inp
    frames=$(grep -c ' rx ' journal.log)
    $EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt
    rc=$?
    [[ $rc == 2 ]] || fail "$line: the bridge started (exit $rc)"
    cat out.txt err.txt | tr -d '\r' | grep -q "validation error: .*$message" || fail "$line: no message naming the setting"
    [[ -e store/input/good.inp ]] || fail "$line: the job was touched"
    [[ $(grep -c ' rx ' journal.log) == "$frames" ]] || fail "$line: the register was used"
done

# 4. "--process-job-real" on a 32-column register: a 40-character text line
# is cut to 30, printed, and the warning names 30; a "D" answer to the last
# payment stops the job before the close.
mkdir -p cli
cat >job.cfg <<CFG
outputFolder=$(hostpath "$WORK/cli")
logFolder=$(hostpath "$WORK/cli")
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$sim_tcp_port
datecsOperatorPassword=9517
defaultUnit=buc
outFileMode=replace
CFG
set_state print-columns 32
printf "S;Milk~unit~buc;A;1.00;1\nP;$(printf 'w%.0s' {1..40});1\nT\n" >cli/text.inp
$EMU "$EXE" --process-job-real "$(hostpath "$WORK/cli/text.inp")" "$(hostpath "$WORK/cli/text.out")" \
    "$(hostpath "$WORK/job.cfg")" "${CONFIRM[@]}" >out.txt 2>err.txt
rc=$?
[[ $rc == 0 ]] || fail "32 columns: exit code $rc"
grep -q " text slip=[0-9]* text=$(printf 'w%.0s' {1..30})\$" journal.log || fail "32 columns: not printed cut to 30"
tr -d '\r' <out.txt | grep -q 'fiscal text cut to 30 characters' || fail "32 columns: the warning does not name 30"
tr -d '\r' <out.txt | grep -q 'cut to 40 characters' && fail "32 columns: the warning names the configured width"
set_state print-columns 42
frames=$(grep -c ' rx ' journal.log)
sim_control "fault cmd=53 action=reply exec=1 data=30094409302E303309" >/dev/null
printf 'S;Milk~unit~buc;A;1.00;1\nT;0;1.00\n' >cli/short.inp
$EMU "$EXE" --process-job-real "$(hostpath "$WORK/cli/short.inp")" "$(hostpath "$WORK/cli/short.out")" \
    "$(hostpath "$WORK/job.cfg")" "${CONFIRM[@]}" >out.txt 2>err.txt
rc=$?
[[ $rc == 1 ]] || fail "D answer: exit code $rc"
tr -d '\r' <out.txt | grep -q 'the register expects 0.03 more than the job pays' || fail "D answer: no message"
tail -n +"$((frames + 1))" <(grep ' rx ' journal.log) | grep -q 'cmd=56 ' && fail "D answer: a close was sent"
sim_control "clear-faults" >/dev/null
set_state receipt none

# 5. "--datecs-execute-print-plan" shows the planner's warnings as
# "--process-job-real" does: a 50-character text line cut to 40.
printf "S;Milk~unit~buc;A;1.00;1\nP;$(printf 'v%.0s' {1..50});1\nT\n" >cli/plan_text.inp
$EMU "$EXE" --datecs-execute-print-plan "$(hostpath "$WORK/cli/plan_text.inp")" "$(hostpath "$WORK/job.cfg")" \
    "${CONFIRM[@]}" >out.txt 2>err.txt
rc=$?
[[ $rc == 0 ]] || fail "print plan warnings: exit code $rc"
tr -d '\r' <out.txt | sed -n '/^Warnings:/,$p' | grep -q '^- Line 2: fiscal text cut to 40 characters' ||
    fail "print plan warnings: the cut line is not among the warnings: $(tr -d '\r' <out.txt)"
tr -d '\r' <out.txt | grep -qx 'Warnings:' && tr -d '\r' <out.txt | sed -n '/^Warnings:/{n;p}' | grep -qx -- '- none' &&
    fail "print plan warnings: Warnings: - none"

# 6. A raw request longer than the register takes (213 data bytes) is refused
# before anything is sent, by the tool that sends raw data.
frames=$(grep -c ' rx ' journal.log)
$EMU "$EXE" --datecs-real-read-command "$(hostpath "$WORK/job.cfg")" 74 "$(printf 'r%.0s' {1..300})" >out.txt 2>err.txt
rc=$?
[[ $rc == 2 ]] || fail "raw request of 300 bytes: exit code $rc"
tr -d '\r' <out.txt | grep -q 'DATECS command 74 data of 300 bytes is more than the register takes in one request (at most 213)' ||
    fail "raw request of 300 bytes: no message: $(tr -d '\r' <out.txt err.txt)"
[[ $(grep -c ' rx ' journal.log) == "$frames" ]] || fail "raw request of 300 bytes: the register received a frame"
$EMU "$EXE" --datecs-real-read-command "$(hostpath "$WORK/job.cfg")" 74 "$(printf 'r%.0s' {1..213})" >out.txt 2>err.txt
[[ $(grep -c ' rx ' journal.log) == "$((frames + 1))" ]] || fail "raw request of 213 bytes: not sent"

# 7. The QR code on, and a register that does not know command 84: every
# receipt is paid in full when it answers, so it is closed and answered,
# nothing kept or paused, and the headless output says what was left out.
set_state unknown-commands 84
rm -rf store && mkdir -p store/input
write_settings "defaultUnit=buc" "$(printf 'advertisingQrEnabled=true\nadvertisingQrSize=5\nadvertisingQrData=https://shop.example/r')"
printf 'S;Milk~unit~buc;A;1.00;1\nT\n' >store/input/qr_one.inp
printf 'S;Bread~unit~buc;A;2.00;1\nT;0;2.00\n' >store/input/qr_two.inp
closes=$(grep -c ' receipt-close ' journal.log)
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
bridge_pid=$!
for name in qr_one qr_two; do
    sim_wait_for 600 test -e "store/output/$name.out" || fail "unknown QR: no result file for $name"
done
sim_wait_for 300 input_empty || fail "unknown QR: the input folder did not drain"
[[ -z "$EMU" ]] && kill -INT "$bridge_pid"
wait "$bridge_pid"; rc=$?; bridge_pid=""
[[ $rc == 0 ]] || fail "unknown QR: exit code $rc"
[[ $(grep -c ' receipt-close ' journal.log) == "$((closes + 2))" ]] || fail "unknown QR: not every receipt closed"
recovery_job && fail "unknown QR: a job was kept in recovery"
for name in qr_one qr_two; do
    tr -d '\r' <out.txt | grep -q "^Warning $name.inp: command 84 (advertising QR code) was refused after the receipt was paid in full" ||
        fail "unknown QR: no warning for $name: $(tr -d '\r' <out.txt)"
done
tr -d '\r' <out.txt | grep -qE '^(Paused|NeedsOperator).*(qr_one|qr_two|device_refused)' && fail "unknown QR: the bridge paused"
grep -q '^warning=command 84 (advertising QR code) was refused' store/logs/zelvane_app.log ||
    fail "unknown QR: no warning line in the job log"

echo "register_fidelity_on_sim: all cases passed"
