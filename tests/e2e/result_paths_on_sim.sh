#!/usr/bin/env bash
# Nothing is printed before the program knows it can write the answer, run
# as a shop runs it against the zelvane-sim program over TCP: settings whose
# result names no file system keeps, and a log folder that is the input
# folder, stop the headless bridge at start; a job whose result file cannot
# be written (a folder, or a link that points nowhere, at its name in replace
# mode) goes to the error folder with nothing sent while the job behind it
# prints; the printing tools refuse, with nothing sent, outputs that are not
# regular files, device names on Windows and the program's own files; a run
# asked for a report writes one when the identity read fails, and the result
# file after a refused close says what the register did.
#
#   result_paths_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
# shellcheck source=on_sim_run.sh
source "$SRC/tests/e2e/on_sim_run.sh"
start_sim_in_work_folder
frames() { grep -c ' rx ' journal.log; }
input_empty() { [[ -z "$(ls -A store/input)" ]]; }
bytes_of() { cksum "$@" | tr '\n' ' '; }
control() { [[ $(sim_control "$1") == OK* ]] || fail "zelvane-sim refused $1"; }

# 1. Settings the headless bridge refuses at start, naming the setting:
# nothing sent, the job and the settings file untouched.
long=$(printf 'x%.0s' {1..300})
for setting in "outputExtension=.$long|outputExtension is too long" \
    "appendDateTimeToOutput=true
outputDateTimeFormat=yyyy$long|outputDateTimeFormat gives a time stamp too long for a file name" \
    "logFolder=$(hostpath "$WORK/store/input")
inputMask=*|logFolder is the inputFolder and inputMask matches the program's own log files"; do
    line=${setting%%|*} message=${setting#*|}
    rm -rf store && mkdir -p store/input
    write_store_settings "" "defaultUnit=buc"
    # A later line of a key replaces the earlier one.
    printf '[Bridge]\n%s\n' "$line" >>Zelvane.ini
    printf 'S;Milk~unit~buc;A;1.00;1\nT\n' >store/input/good.inp
    before=$(frames) settings=$(bytes_of Zelvane.ini store/input/good.inp)
    $EMU "$EXE" --folder-bridge-real "$(hostpath "$WORK/Zelvane.ini")" "${CONFIRM[@]}" >out.txt 2>err.txt
    rc=$?
    [[ $rc == 2 ]] || fail "$message: the bridge started (exit $rc)"
    tr -d '\r' <out.txt | grep -qF "validation error: $message" || fail "$message: no message naming the setting"
    [[ $(bytes_of Zelvane.ini store/input/good.inp) == "$settings" ]] || fail "$message: the job or settings changed"
    [[ $(frames) == "$before" ]] || fail "$message: the register was used"
done

# 2. The headless bridge in replace mode: a folder (natively also a link that
# points nowhere) at a job's result name sends that job to the error folder
# with nothing of it sent; the job behind it prints and is answered, and a
# read-only earlier answer is replaced.
rm -rf store && mkdir -p store/input store/output/a.out/inside
write_store_settings "" "defaultUnit=buc"
printf '[Bridge]\noutFileMode=replace\n' >>Zelvane.ini
printf 'S;Bread~unit~buc;A;1.00;1\nT\n' >store/input/a.inp
refused=(a)
if [[ -z "$EMU" ]]; then
    ln -s "$WORK/store/gone" store/output/c.out
    printf 'S;Cheese~unit~buc;A;3.00;1\nT\n' >store/input/c.inp
    refused+=(c)
fi
printf 'S;Milk~unit~buc;A;2.00;1\nT\n' >store/input/b.inp
# A read-only earlier answer (on Windows the attribute) is replaced.
printf 'S;Tea~unit~buc;A;4.00;1\nT\n' >store/input/d.inp
printf 'EARLIER\r\n' >store/output/d.out
chmod a-w store/output/d.out
closes=$(grep -c ' receipt-close ' journal.log)
$EMU "$EXE" --folder-bridge-real "$(hostpath "$WORK/Zelvane.ini")" "${CONFIRM[@]}" >out.txt 2>err.txt &
bridge_pid=$!
sim_wait_for 600 input_empty || fail "bridge: the input folder did not drain"
sim_wait_for 300 test -e store/output/b.out || fail "bridge: the job behind the refused one has no result file"
sim_wait_for 300 test ! -e store/input/d.inp || fail "bridge: the job with a read-only earlier answer waits"
for name in "${refused[@]}"; do
    sim_wait_for 300 test -e "store/error/$name.inp" || fail "bridge: $name is not in the error folder"
done
grep -q '^S;Bread' store/error/a.inp || fail "bridge: the refused job's bytes changed"
[[ -z "$EMU" ]] && kill -INT "$bridge_pid"
wait "$bridge_pid"; rc=$?; bridge_pid=""
[[ $rc == 0 ]] || fail "bridge: exit code $rc"
[[ $(grep -c ' receipt-close ' journal.log) == "$((closes + 2))" ]] || fail "bridge: not two receipts printed"
sim_wait_for 300 test -e store/output/d.out || fail "bridge: the read-only earlier answer was not replaced"
grep -q 'EARLIER' store/output/d.out && fail "bridge: the read-only earlier answer stays"
grep -q '^S,1,[0-9]*,0,0;Tea' store/output/d.out || fail "bridge: the read-only earlier answer is not the new one"
grep -qE ' rx .*(Bread|Cheese)' journal.log && fail "bridge: a refused job reached the register"
[[ -d store/output/a.out/inside ]] || fail "bridge: the folder at the result name was touched"
if [[ -z "$EMU" ]]; then [[ -L store/output/c.out && ! -e store/gone ]] || fail "bridge: the link was written through"; fi
tr -d '\r' <out.txt | grep -qE '^(Paused|PreMutation|ResultFileBlocked).*(a|c)\.inp' && fail "bridge: the refusal held the queue"

# 3. The printing tools refuse, with 2 and nothing sent, outputs that are not
# regular files, device names on Windows and the program's own files.
mkdir -p cli
cat >job.cfg <<CFG
outputFolder=$(hostpath "$WORK/cli")
logFolder=$(hostpath "$WORK/cli/logs")
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$sim_tcp_port
datecsOperatorPassword=9517
defaultUnit=buc
CFG
# The same with a log folder that the run itself would make.
{ grep -v '^logFolder=' job.cfg; echo "logFolder=$(hostpath "$WORK/cli/newlogs")"; } >job2.cfg
printf 'S;Milk~unit~buc;A;1.00;1\nT\n' >cli/job.inp
# One printed job: the log folder and its files exist from here on.
$EMU "$EXE" --process-job-real cli/job.inp cli/first.out job.cfg "${CONFIRM[@]}" >out.txt 2>err.txt ||
    fail "first job: exit code $?"
[[ -e cli/logs/datecs_sequence.state ]] || fail "first job: no sequence memo in the log folder"
cases=(
    "R|cli/logs/zelvane_app.log|it names one of the program's own log files"
    "R|cli/logs/job_20260101.log|it names one of the program's own log files"
    "P|cli/logs/datecs_sequence.state|it names the register's sequence memo"
    "P|cli/logs/datecs_raw_20260101.log|it names one of the program's own log files"
    "RR|cli/logs/datecs_direct_execution_20260101.log|it names one of the program's own log files"
    "PN|cli/newlogs/x.out|its folder does not exist"
    "RN|cli/newlogs/zelvane_app.log|it names one of the program's own log files"
)
if [[ -n "$EMU" ]]; then
    cases+=("P|NUL|it is a device name on Windows" "R|cli/COM1.txt|it is a device name on Windows"
        "RR|cli/con.log|it is a device name on Windows" "P|cli/lpt9|it is a device name on Windows")
else
    mkfifo cli/fifo
    ln -s "$WORK/cli/gone" cli/dangling
    cases+=("P|/dev/null|it is not a regular file" "R|/dev/null|it is not a regular file"
        "RR|cli/fifo|it is not a regular file" "P|cli/fifo|it is not a regular file"
        "R|cli/dangling|it is a link that points nowhere")
fi
for c in "${cases[@]}"; do
    tool=${c%%|*} rest=${c#*|}
    target=${rest%%|*} reason=${rest#*|}
    case $tool in
        P) args=(--datecs-execute-print-plan cli/job.inp job.cfg "${CONFIRM[@]}" --out "$target") ;;
        R) args=(--process-job-real cli/job.inp "$target" job.cfg "${CONFIRM[@]}") ;;
        RR) args=(--process-job-real cli/job.inp cli/r.out job.cfg "${CONFIRM[@]}" --result-report "$target") ;;
        PN) args=(--datecs-execute-print-plan cli/job.inp job2.cfg "${CONFIRM[@]}" --out "$target") ;;
        RN) args=(--process-job-real cli/job.inp "$target" job2.cfg "${CONFIRM[@]}") ;;
    esac
    before=$(frames) kept=$(bytes_of cli/job.inp job.cfg cli/logs/*)
    $EMU "$EXE" "${args[@]}" >out.txt 2>err.txt
    rc=$?
    [[ $rc == 2 ]] || fail "$tool $target: exit code $rc"
    tr -d '\r' <err.txt | grep -qF "$reason" || fail "$tool $target: no reason '$reason'"
    tr -d '\r' <err.txt | grep -q 'No fiscal command was sent.' || fail "$tool $target: not said that nothing was sent"
    [[ $(frames) == "$before" ]] || fail "$tool $target: the register was used"
    [[ $(bytes_of cli/job.inp job.cfg cli/logs/*) == "$kept" ]] || fail "$tool $target: the job, settings or logs changed"
    [[ -e cli/r.out || -e cli/newlogs ]] && fail "$tool $target: something was written"
done
[[ -z "$EMU" && ! -c /dev/null ]] && fail "the null device was replaced"
[[ -z "$EMU" && ! -p cli/fifo ]] && fail "the FIFO was replaced"

# 4. A run asked for a report writes one when the identity read fails: the
# register refuses command 90, or nothing answers at the port.
# The closed port keeps its sequence memo in a log folder of its own: the
# memo holds the last SEQ of one register, and a run towards another port
# would otherwise leave the simulator's last SEQ unknown to the next run,
# which could then repeat it by chance.
sed -e "s|^tcpPort=.*|tcpPort=1|" -e '/^logFolder=/d' job.cfg >closed.cfg
echo "logFolder=$(hostpath "$WORK/cli/closedlogs")" >>closed.cfg
for c in "P|job.cfg|1" "R|job.cfg|1" "P|closed.cfg|10" "R|closed.cfg|10"; do
    tool=${c%%|*} rest=${c#*|}
    cfg=${rest%%|*} code=${rest#*|}
    rm -f cli/report.txt
    control "fault cmd=90 action=refuse code=-111018"
    case $tool in
        P) args=(--datecs-execute-print-plan cli/job.inp "$cfg" "${CONFIRM[@]}" --result-report cli/report.txt) ;;
        R) args=(--process-job-real cli/job.inp cli/r.out "$cfg" "${CONFIRM[@]}" --result-report cli/report.txt) ;;
    esac
    $EMU "$EXE" "${args[@]}" >out.txt 2>err.txt
    rc=$?
    control "clear-faults"
    [[ $rc == "$code" ]] || fail "identity read failed, $tool $cfg: exit code $rc"
    [[ -s cli/report.txt ]] || fail "identity read failed, $tool $cfg: no report"
    tr -d '\r' <out.txt | grep -q '^resultReport=cli/report.txt' || fail "identity read failed, $tool $cfg: not said"
    grep -q 'identity' cli/report.txt || fail "identity read failed, $tool $cfg: the report does not say why"
    [[ -e cli/r.out ]] && fail "identity read failed, $tool $cfg: a result file was written"
done

# 5. The register refuses the close: the result file says what it did (the
# sale lines sold, the payment line the register's code), never a success.
control "clear-faults"
control "fault cmd=56 action=refuse code=-111018"
$EMU "$EXE" --datecs-execute-print-plan cli/job.inp job.cfg "${CONFIRM[@]}" --out cli/refused.out >out.txt 2>err.txt
rc=$?
control "clear-faults"
control "set receipt none"
[[ $rc == 1 ]] || fail "refused close: exit code $rc"
tr -d '\r' <cli/refused.out | grep -q '^S,1,[0-9]*,0,0;Milk' || fail "refused close: the sale line"
tr -d '\r' <cli/refused.out | grep -q '^T,1,[0-9]*,1,-111018;' || fail "refused close: the payment line"

echo "result_paths_on_sim: all cases passed"
