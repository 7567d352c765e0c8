#!/bin/bash
# "--process-job-real" as a user runs it: the built program (under Wine in
# the Windows build) against a zelvane-sim register over TCP. Prints a sample
# receipt, checks the exit codes, the result file, the lifecycle logs and the
# register's journal (exactly one receipt), and that a refusal sends nothing.
#   process_job_real.sh <program> <simulator> <scratch folder> <examples folder> [emulator...]
set -u
exe=$1 sim=$2 work=$3 examples=$4
shift 4
emulator=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }
# A folder as the program sees it.
native_path() {
    if [ ${#emulator[@]} -gt 0 ]; then "${emulator[@]}" winepath -w "$1" | tr -d '\r'; else echo "$1"; fi
}

rm -rf "$work" && mkdir -p "$work/in" "$work/out" "$work/logs" || fail "cannot make $work"
cd "$work" || fail "cannot enter $work"

[ -x "$sim" ] || fail "no simulator at $sim (build the native tree first)"
# A register on a free port, its journal in journal.log; extra simulator arguments pass through.
start_sim() {
    rm -f sim.out sim.err journal.log
    "$sim" --tcp-port 0 --journal journal.log --operator-password 864209 "$@" >sim.out 2>sim.err &
    sim_pid=$!
    for _ in $(seq 1 150); do
        tr -d '\r' <sim.out 2>/dev/null | grep -q '^ready' && break
        sleep 0.2
    done
    port=$(tr -d '\r' <sim.out | sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\).*/\1/p')
    [ -n "$port" ] || fail "the simulator did not start: $(cat sim.out sim.err)"
}
start_sim
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null' EXIT

write_cfg() {
cat >job.cfg <<CFG
outputFolder=$(native_path "$work/out")
logFolder=$(native_path "$work/logs")
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$port
datecsOperatorPassword=864209
outFileMode=replace
logMode=Full
CFG
}
write_cfg
cp "$examples/cash_sale_units.inp" in/R001.inp || fail "no sample job"

flags=(--confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action)
run() { "${emulator[@]}" "$exe" "$@" >run.out 2>run.err; echo $?; }
normalized() { tr -d '\r' <"$1"; }
# Every line of the file ends in CR LF, in both builds.
crlf_only() { [ -s "$1" ] && [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]; }

# Two of the three flags: refused, nothing sent.
code=$(run --process-job-real in/R001.inp out/R001.out job.cfg "${flags[@]:0:2}")
[ "$code" = 2 ] || fail "refusal exit code $code: $(cat run.out run.err)"
normalized run.out | grep -qx 'No fiscal command was sent.' || fail "refusal text: $(cat run.out)"
# An unknown flag: exit 1 and no output.
code=$(run --process-job-real in/R001.inp out/R001.out job.cfg "${flags[@]}" --bogus)
[ "$code" = 1 ] && [ ! -s run.out ] || fail "unknown flag: exit $code, $(cat run.out)"
grep -q ' rx ' journal.log && fail "a refused job reached the register"

# The real job, flags repeated and a report file.
code=$(run --process-job-real in/R001.inp out/R001.out job.cfg "${flags[@]}" "${flags[@]}" --result-report report.txt)
[ "$code" = 0 ] || fail "exit code $code: $(cat run.out run.err)"
normalized run.out | grep -qx 'finalStatus=0' || fail "report: $(cat run.out)"
normalized run.out | grep -qx 'resultReport=report.txt' || fail "no report line: $(cat run.out)"
normalized report.txt | grep -qx 'DATECS real job' || fail "report file: $(cat report.txt)"
[ -f out/R001.out ] || fail "no result file"
[ "$(normalized out/R001.out | grep -c ',02517985,[0-9],0;')" = 4 ] || fail "result file: $(cat out/R001.out)"
[ "$(grep -c ' receipt-close ' journal.log)" = 1 ] || fail "receipts printed: $(cat journal.log)"
ls logs/job_full_*.log >/dev/null 2>&1 || fail "no lifecycle log: $(ls logs)"
normalized logs/job_full_*.log | grep -qx 'origin=cli-process-job-real' || fail "lifecycle record"
normalized logs/job_full_*.log | grep -qx 'finalStatus=Success' || fail "lifecycle outcome"
for f in report.txt logs/job_full_*.log logs/datecs_direct_execution_*.log; do
    crlf_only "$f" || fail "$f: not CR LF line ends: $(od -c "$f" | head -5)"
done
grep -rqw 864209 out logs run.out report.txt && fail "the operator password was written"

# The register gone: identity fails, nothing sent, no result file.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
rm -f out/R001.out
code=$(run --process-job-real in/R001.inp out/R001.out job.cfg "${flags[@]}")
[ "$code" = 10 ] || fail "no register: exit code $code: $(cat run.out run.err)"
[ -f out/R001.out ] && fail "a result file without a register"

# The register refuses the close (empty data, refusal bits, the receipt still
# open): no result file, one close sent, nothing printed as a receipt.
start_sim --fault "cmd=56 action=status bits=not-permitted exec=0"
write_cfg
code=$(run --process-job-real in/R001.inp out/R001.out job.cfg "${flags[@]}")
[ "$code" = 1 ] || fail "refused close: exit code $code: $(cat run.out run.err)"
[ -f out/R001.out ] && fail "a result file for a refused close: $(cat out/R001.out)"
[ "$(grep -c ' rx .*cmd=56' journal.log)" = 1 ] || fail "closes sent: $(cat journal.log)"
grep -q ' receipt-close ' journal.log && fail "the refused close printed a receipt"
echo "process-job-real: ok"
