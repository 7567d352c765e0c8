#!/usr/bin/env bash
# The README's demo: the program's main job against the simulated register.
# In a scratch folder it starts zelvane-sim on a free port of 127.0.0.1,
# writes a settings file for it, drops the sample job files into the input
# folder, runs the headless folder bridge until the folder is drained, and
# shows what came out: result files, the error folder, the job that waits
# for the operator, and the receipts in the register's journal.
set -euo pipefail
exe=$(realpath "$1")
sim=$(realpath "${2:-$(dirname "$exe")/../tools/sim/zelvane-sim}")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=$(mktemp -d /tmp/zelvane-demo.XXXXXX)
cd "$scratch"
mkdir -p input
echo "scratch folder: $scratch"

bridge_pid=""
sim_pid=""
cleanup() {
  [ -n "$bridge_pid" ] && kill "$bridge_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
}
trap cleanup EXIT

# shellcheck source=sim/sim-shell.sh
source "$repo/tools/sim/sim-shell.sh"

echo
echo "== the simulated register"
"$sim" --tcp-port 0 --control-port 0 --journal "$scratch/register-journal.log" >sim.out 2>&1 &
sim_pid=$!
sim_wait_for 50 grep -q '^ready' sim.out || { cat sim.out; exit 1; }
sim_read_ports sim.out
tcp_port=$sim_tcp_port
control_port=$sim_control_port
echo "zelvane-sim listens on 127.0.0.1:$tcp_port (control 127.0.0.1:$control_port)"

control() { echo "register control: $1 -> $(sim_control "$1")"; }

cat >Zelvane.ini <<INI
# Zelvane settings for the demo
[Bridge]
inputFolder=$scratch/input
inputMask=*.inp
outputFolder=$scratch/output
errorFolder=$scratch/error
logFolder=$scratch/logs
pollIntervalMs=200
stableFileChecks=2
stableFileDelayMs=100
successInputAction=Delete

[DATECS]
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$tcp_port
datecsOperatorNumber=1
datecsOperatorPassword=9517

[Application]
uiLanguage=en
logMode=Normal
INI
echo
echo "== settings file $scratch/Zelvane.ini"
# The operator password is shown masked, in its place in [DATECS].
sed -e 's/^datecsOperatorPassword=.*/datecsOperatorPassword=****/' -e 's/^/  /' Zelvane.ini

echo
echo "== the job files, dropped into $scratch/input"
cp "$repo"/examples/*.inp input/
ls input | sed 's/^/  /'

echo
echo "\$ zelvane --folder-bridge-real Zelvane.ini --confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action"
"$exe" --folder-bridge-real Zelvane.ini --confirm-real-fiscal-receipt \
  --i-understand-this-will-print-fiscal-receipt --execute-real-action &
bridge_pid=$!

input_empty() { [ -z "$(ls -A input)" ]; }
sim_wait_for 600 input_empty || { echo "the input folder did not drain"; exit 1; }
echo "(the input folder is drained)"

# A job the register refuses: its shift is older than 24 hours, so a Z
# report is due before the next receipt. The bridge keeps the job for the
# operator and pauses.
echo
control "set shift-opened-at 2000-01-01T00:00:00"
printf 'S,1,______,_,__;Late sale;A;2.50;1\r\nT,1,______,_,__;0;2.50;;;;\r\n' >input/z_report_due.inp
echo "dropped input/z_report_due.inp"
job_waiting() { compgen -G "recovery/*/job.meta" >/dev/null; }
sim_wait_for 600 job_waiting || { echo "the job did not reach the recovery area"; exit 1; }

echo
echo "(stopping the bridge with Ctrl+C)"
kill -INT "$bridge_pid"
rc=0
wait "$bridge_pid" || rc=$?
bridge_pid=""
echo "zelvane exited with code $rc"

for out in output/*.out; do
  echo
  echo "--- result file $scratch/$out"
  # Result files end their lines with CR LF, as Olvetra expects.
  tr -d '\r' <"$out"
  echo
done

echo
echo "--- error folder $scratch/error"
ls error | sed 's/^/  /'

echo
for meta in recovery/*/job.meta; do
  echo "--- waiting for the operator: $scratch/$meta"
  grep -E '^(jobId|originalInputName|reasonCode|deviceResultCode|datecsCommandCode|lifecycleState|mutationSafety|expectedEcc)=' "$meta" | sed 's/^/  /'
  echo "  payload: $scratch/$(dirname "$meta")/$(sed -n 's/^originalInputName=//p' "$meta")"
done

echo
echo "--- receipts in the register's journal $scratch/register-journal.log"
grep -E ' (receipt-open|receipt-close|receipt-cancel|nonfiscal-open|nonfiscal-close|cash-in|cash-out|report-x|report-z) ' \
  register-journal.log | sed 's/^/  /' || true

echo
echo "The application log, job logs and raw exchange log are in $scratch/logs."
