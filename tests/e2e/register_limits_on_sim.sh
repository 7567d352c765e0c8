#!/usr/bin/env bash
# Jobs the register would refuse halfway (a field past one of its limits), run
# as a shop runs them against the zelvane-sim program over TCP: the headless
# bridge moves each to the error folder with nothing sent to the register;
# "--process-job-real" and "--datecs-execute-print-plan" refuse them with
# nothing sent; a setting past a limit stops the bridge at start. A free text
# line too long for the register is cut and printed.
#
#   register_limits_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
# shellcheck source=on_sim_run.sh
source "$SRC/tests/e2e/on_sim_run.sh"
start_sim_in_work_folder

# What the register must never see for a refused job: a fiscal command.
fiscal_frames() { grep -cE ' rx .*cmd=(48|49|51|53|54|56|60|70|38|42|39) ' journal.log; }

# The jobs of the register's limits, one fault each.
mkdir -p jobs
job() { printf "$2" >"jobs/$1.inp"; }
job long_name "S;$(printf 'N%.0s' {1..80})~unit~buc;A;1.00;1\nT\n"
job quantity "S;Milk~unit~buc;A;1.00;1.2345\nT\n"
job tax_9 "S;Milk~unit~buc;1.00;1;;;9\nT\n"
job tax_12 "S;Milk~unit~buc;1.00;1;;;12\nT\n"
job tax_07 "S;Milk~unit~buc;1.00;1;;;07\nT\n"
job payment_9 "S;Milk~unit~buc;A;1.00;1\nT;9;1.00\n"
job payment_12 "S;Milk~unit~buc;A;1.00;1\nT;12;1.00\n"
job subtotal_after_payment "S;Milk~unit~buc;A;2.00;1\nT;1;1.00\nT;7\nT;0;1.00\n"
job price "S;Milk~unit~buc;A;12345678.90;1\nT\n"
job payment_amount "S;Milk~unit~buc;A;1.00;1\nT;0;99999999999990.00\n"
job cash_in "I;0;12345678901.00\nT\n"
names=$(cd jobs && ls *.inp)

# Zelvane.ini (on_sim_run.sh) with $1 added to [DATECS], and the flat
# file of the command-line tools with $2 added.
write_settings() {
    if [[ -n ${1:-} ]]; then write_store_settings "" "defaultUnit=buc" "$1"; else write_store_settings ""; fi
    cat >job.cfg <<CFG
outputFolder=$(hostpath "$WORK/cli")
logFolder=$(hostpath "$WORK/cli")
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$sim_tcp_port
datecsOperatorPassword=9517
outFileMode=replace
${2:-}
CFG
}
input_empty() { [[ -z "$(ls -A store/input)" ]]; }

# 1. The headless bridge: every job to the error folder, nothing sent.
rm -rf store && mkdir -p store/input cli
write_settings
cp jobs/*.inp store/input/
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
bridge_pid=$!
sim_wait_for 600 input_empty || fail "bridge: the input folder did not drain"
for name in $names; do
    sim_wait_for 300 test -e "store/error/$name" || fail "bridge: $name is not in the error folder"
done
[[ -z "$EMU" ]] && kill -INT "$bridge_pid"
wait "$bridge_pid"; rc=$?; bridge_pid=""
[[ $rc == 0 ]] || fail "bridge: exit code $rc"
[[ $(fiscal_frames) == 0 ]] || fail "bridge: a refused job reached the register"
for name in $names; do
    result="store/output/${name%.inp}.out"
    [[ -s $result ]] || fail "bridge: no early-failure result file for $name: $(ls store/output)"
done
[[ -z "$(find store/work store/recovery -mindepth 1 2>/dev/null)" ]] || fail "bridge: the job store is not clean"
grep -rqw "9517" out.txt err.txt store/logs store/output && fail "bridge: the operator password appears in clear"

# 2. "--process-job-real" and "--datecs-execute-print-plan": refused, nothing sent.
for name in $names; do
    $EMU "$EXE" --process-job-real "$(hostpath "$WORK/jobs/$name")" "$(hostpath "$WORK/cli/${name%.inp}.out")" \
        "$(hostpath "$WORK/job.cfg")" "${CONFIRM[@]}" >out.txt 2>err.txt
    rc=$?
    [[ $rc != 0 ]] || fail "process-job-real: $name exit code 0"
    tr -d '\r' <out.txt | grep -q 'at line [0-9]' || fail "process-job-real: $name without a message naming the line"
    $EMU "$EXE" --datecs-execute-print-plan "$(hostpath "$WORK/jobs/$name")" "$(hostpath "$WORK/job.cfg")" \
        "${CONFIRM[@]}" >out.txt 2>err.txt
    rc=$?
    [[ $rc != 0 ]] || fail "execute-print-plan: $name exit code 0"
done
[[ $(fiscal_frames) == 0 ]] || fail "command line: a refused job reached the register"

# 3. Settings past the register's limits: the bridge refuses to start (an
# operator number past 30), the command line refuses the job (a default
# department past 99, a setting of the flat configuration); no job touched.
rm -rf store && mkdir -p store/input
write_settings "datecsOperatorNumber=31" "datecsDefaultDepartment=150"
printf 'S;Milk~unit~buc;A;1.00;1\nT\n' >store/input/good.inp
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt
rc=$?
[[ $rc != 0 ]] || fail "operator 31: the bridge started"
cat out.txt err.txt | tr -d '\r' | grep -q 'datecsOperatorNumber must be between 1 and 30' ||
    fail "operator 31: no message naming the setting"
[[ -e store/input/good.inp ]] || fail "operator 31: the job was touched"
$EMU "$EXE" --process-job-real "$(hostpath "$WORK/store/input/good.inp")" "$(hostpath "$WORK/cli/good.out")" \
    "$(hostpath "$WORK/job.cfg")" "${CONFIRM[@]}" >out.txt 2>err.txt
[[ $? != 0 ]] || fail "department 150: process-job-real ran"
cat out.txt err.txt | tr -d '\r' | grep -q 'datecsDefaultDepartment must be between 0 and 99' ||
    fail "department 150: no message naming the setting"
[[ $(fiscal_frames) == 0 ]] || fail "settings: the register was used"

# 4. A text line of 60 characters on a 42-column register: cut to 40 and printed.
rm -rf store && mkdir -p store/input
write_settings
printf "S;Milk~unit~buc;A;1.00;1\nP;$(printf 'w%.0s' {1..60});1\nT\n" >store/input/text.inp
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
bridge_pid=$!
sim_wait_for 600 test -e store/output/text.out || fail "text: no result file"
[[ -z "$EMU" ]] && kill -INT "$bridge_pid"
wait "$bridge_pid"; bridge_pid=""
grep -q " text slip=[0-9]* text=$(printf 'w%.0s' {1..40})\$" journal.log || fail "text: not printed cut to 40"
[[ $(grep -c ' refused ' journal.log) == 0 ]] || fail "text: the register refused a command"
[[ $(grep -c ' receipt-close ' journal.log) == 1 ]] || fail "text: receipts closed: $(grep -c ' receipt-close ' journal.log)"

echo "register_limits_on_sim: all cases passed"
