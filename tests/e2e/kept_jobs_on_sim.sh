#!/usr/bin/env bash
# What the headless bridge keeps and what it says about it, against the
# zelvane-sim program over TCP: records rebuilt from a job file or set aside
# as damaged never read as "nothing was printed", which only a refusal of the
# job's opening proves; a receipt that opened is never read so; names needed
# after printing fit the file system; the temporary files of a killed run go
# at start and nothing else does; a legacy claim path outside the store's
# input folder is never followed; the command-line tools refuse, before
# anything is sent, an output they could not write or that would leave an
# earlier result in place.
#
#   kept_jobs_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
# shellcheck source=on_sim_run.sh
source "$SRC/tests/e2e/on_sim_run.sh"
fail_details() { echo "--- store"; find store -type f | sort; }
start_sim_in_work_folder

SALE=$'S;Milk~unit~buc;A;1.00;1\r\nT\r\n'
count() { grep -c " $1 " journal.log; }
fiscal_frames() { grep -cE ' rx .*cmd=(48|49|51|53|54|56|60|70|38|42|39) ' journal.log; }
said() { tr -d '\r' <out.txt | grep -qF -- "$1"; }
closed_at_least() { [[ $(count receipt-close) -ge $1 ]]; }
archived_at_least() { [[ $(find store/archive -name '*.inp' | wc -l) -ge $1 ]]; }
meta_has() { tr -d '\r' <"$1/job.meta" | grep -qx -- "$2"; }

fresh_store() { rm -rf store && mkdir -p store/input store/output store/archive; }
start_bridge() {
    $EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >out.txt 2>err.txt &
    bridge_pid=$!
}
stop_bridge() {
    [[ -z "$EMU" ]] && kill -INT "$bridge_pid"
    wait "$bridge_pid"; local rc=$?; bridge_pid=""
    [[ $rc == 0 ]] || fail "$1: exit code $rc"
}
kept_folder_of() {  # the recovery folder whose record names the job file
    grep -lx "originalInputName=$1" store/recovery/*/job.meta 2>/dev/null | head -1 | xargs -r dirname
}

write_store_settings "$WORK/store/archive"

# 1. Names of 252 and 255 bytes, each with an earlier result and an earlier
# archived file of the same name: printed, answered and archived. The
# temporary files a killed run left go at start; nothing else does.
fresh_store
long252=$(printf 'a%.0s' {1..248}).inp
long255=$(printf 'b%.0s' {1..251}).inp
for name in "$long252" "$long255"; do
    stem=${name%.inp}
    plain="$stem.out"; (( ${#plain} > 255 )) && plain="${stem:0:$((255 - 4))}.out"
    printf 'EARLIER RESULT' >"store/output/$plain"
    printf 'EARLIER JOB' >"store/archive/$name"
done
mkdir -p store/recovery/job-1-9
printf '%s' "$SALE" >store/recovery/job-1-9/old.inp
leftovers=(store/output/x.out.zlv-999-1.tmp store/input/.zlv_write_probe_1_2 store/recovery/job-1-9/job.meta.zlv-999-2.tmp
           store/archive/y.inp.zlv-move-999-3.tmp)
for f in "${leftovers[@]}"; do printf 'partial' >"$f"; done
printf 'not ours' >store/output/keep.out.tmp
printf 'not ours' >store/input/keep.inp.zlv-999.tmp
printf '%s' "$SALE" >"store/input/$long252"
printf '%s' "$SALE" >"store/input/$long255"
# Names the bridge never takes: reported once each, left where they are.
never=('CONIN$.inp' 'COM0.inp')
[[ -z "$EMU" ]] && never+=($'tab\tname.inp')
for name in "${never[@]}"; do printf '%s' "$SALE" >"store/input/$name"; done
start_bridge
sim_wait_for 600 closed_at_least 2 || fail "long names: not both printed"
sim_wait_for 300 test ! -e "store/input/$long255" -a ! -e "store/input/$long252" || fail "long names: input left"
sim_wait_for 300 archived_at_least 4 || fail "long names: not archived"
stop_bridge "long names"
for f in "${leftovers[@]}"; do [[ ! -e $f ]] || fail "leftover $f is still there"; done
[[ -e store/output/keep.out.tmp && -e store/input/keep.inp.zlv-999.tmp ]] || fail "a file not the program's went"
said "Removed ${#leftovers[@]} temporary file(s) an earlier run left unfinished" || fail "leftovers: not reported"
[[ $(grep -c 'EARLIER RESULT' store/output/* | grep -c ':1$') == 2 ]] || fail "an earlier result was overwritten"
[[ $(find store/output -name '*.out' | wc -l) == 4 ]] || fail "long names: results $(ls store/output)"
for f in store/output/* store/archive/*; do
    base=$(basename "$f"); (( ${#base} <= 255 )) || fail "a name longer than 255 bytes: $base"
done
[[ $(ls store/recovery) == job-1-9 ]] || fail "long names: a job was kept: $(ls store/recovery)"
for name in "${never[@]}"; do
    [[ -e "store/input/$name" ]] || fail "$name was taken"
    shown=${name//$'\t'/\\t}  # a control character is printed escaped
    [[ $(tr -d '\r' <out.txt | grep -cF "InputFileLeft $shown: input file $shown is left in the input folder") == 1 ]] ||
        fail "$name is not reported once"
done
said "Kept in recovery: old.inp (" || fail "the rebuilt kept job is not reported"
said "reasonCode=interrupted, mutationSafety=unknown): its outcome is not proven" || fail "rebuilt job: wrong words"
said "nothing was printed" && fail "a rebuilt job reads as nothing printed"

# 2. Records rebuilt or set aside as damaged, a legacy claim path outside the
# store's input folder, and a receipt that opened before the register
# answered a sale line with the Z-report code.
fresh_store
mkdir -p outside store/work/job-2-1 store/work/job-2-2 store/work/job-2-3 store/recovery/job-2-4 store/recovery/job-2-5
printf 'secret' >outside/secret.zlv.processing
for id in job-2-1 job-2-2 job-2-3; do printf '%s' "$SALE" >"store/work/$id/$id.inp"; done
printf '%s' "$SALE" >store/recovery/job-2-4/job-2-4.inp
: >store/work/job-2-2/job.meta
printf '\x7fELF\x02\x01 garbage\n' >store/work/job-2-3/job.meta
printf '\x00\x00\x00\x00\n' >store/recovery/job-2-4/job.meta
printf 'version=2\nreasonCode=z_report_required\nmutationSafety=no_mutation_occurred\njobId=job-2-5\noriginalInputName=secret\nclaimPath=%s\ninputFolder=%s\n' \
    "$(hostpath "$WORK/outside/secret.zlv.processing")" "$(hostpath "$WORK/outside")" >store/recovery/job-2-5/job.meta
sim_control "fault cmd=49 action=error code=-111024" >/dev/null
opened=$(count receipt-open)
printf '%s' "$SALE" >store/input/sale.inp
start_bridge
sim_wait_for 600 said "NeedsOperator sale.inp" || fail "records: the sale was not kept"
sim_wait_for 100 said "Kept in recovery: sale.inp" || fail "records: the kept sale is not reported"
stop_bridge "records"
sim_control "clear-faults" >/dev/null
[[ $(count receipt-open) == $((opened + 1)) ]] || fail "records: the receipt did not open"
for id in job-2-1 job-2-2; do
    meta_has "store/recovery/$id" "reasonCode=interrupted" || fail "$id: $(cat store/recovery/$id/job.meta)"
    meta_has "store/recovery/$id" "mutationSafety=unknown" || fail "$id: not unknown"
done
meta_has store/recovery/job-2-3 "reasonCode=record_damaged" || fail "job-2-3: $(cat store/recovery/job-2-3/job.meta)"
[[ -e store/recovery/job-2-3/job.meta.damaged && -e store/recovery/job-2-4/job.meta.damaged ]] ||
    fail "damaged records not kept beside the jobs"
said "job store keeps $(hostpath "$WORK/store/recovery/job-2-3") with a record rebuilt from its job file (outcome unknown)" ||
    fail "job-2-3: the notice does not say where the job is"
said "job-2-4, reasonCode=record_damaged, mutationSafety=unknown): its outcome is not proven" ||
    fail "job-2-4: not reported as an unknown outcome"
[[ $(cat outside/secret.zlv.processing) == secret ]] || fail "the file outside the store was touched"
[[ -e store/recovery/job-2-5/job.meta.damaged ]] || fail "job-2-5: the record naming a file outside was trusted"
said "job-2-5, reasonCode=record_damaged, mutationSafety=unknown): its record is damaged and no job file is left" ||
    fail "job-2-5: the kept job without its file is not reported"
said "nothing was printed" && fail "records: a job reads as nothing printed"
sale=$(kept_folder_of sale.inp)
[[ -n $sale ]] || fail "records: no kept folder for sale.inp"
meta_has "$sale" "reasonCode=z_report_required" || fail "sale: $(cat "$sale/job.meta")"
meta_has "$sale" "mutationSafety=mutation_may_have_started" || fail "sale: the opened receipt reads as no mutation"

# 3. A Z report due: the register refuses the opening, the one record that
# proves nothing was printed. The settings file has CR line ends.
fresh_store
tr '\n' '\r' <Zelvane.ini >Zelvane.cr && mv Zelvane.cr Zelvane.ini
sim_control "set receipt none" >/dev/null  # the receipt case 2 left open
sim_control "set shift-opened-at 2000-01-01T00:00:00" >/dev/null
opened=$(count receipt-open)
printf '%s' "$SALE" >store/input/zsale.inp
start_bridge
sim_wait_for 600 said "NeedsOperator zsale.inp" || fail "z report: the job was not kept"
sim_wait_for 100 said "Kept in recovery: zsale.inp" || fail "z report: the kept job is not reported"
stop_bridge "z report"
said "Folder bridge armed for input folder: $(hostpath "$WORK/store/input")" || fail "z report: CR line ends were not read"
[[ $(count receipt-open) == "$opened" ]] || fail "z report: a receipt opened"
zsale=$(kept_folder_of zsale.inp)
meta_has "$zsale" "reasonCode=z_report_required" || fail "z report: $(cat "$zsale/job.meta")"
meta_has "$zsale" "mutationSafety=no_mutation_occurred" || fail "z report: not no_mutation_occurred"
said "): the register refused it before a receipt was opened; nothing was printed for it" ||
    fail "z report: the proven refusal is not said"

# 4. The command-line tools: an output they could not write, or an earlier
# result the output mode would keep, is refused with nothing sent.
mkdir -p cli
printf '%s' "$SALE" >cli/job.inp
cp cli/job.inp cli/job.ref
printf 'EARLIER' >cli/job.out
cat >job.cfg <<CFG
logFolder=$(hostpath "$WORK/cli")
connectionType=TCP
tcpHost=127.0.0.1
tcpPort=$sim_tcp_port
datecsOperatorPassword=9517
defaultUnit=buc
CFG
sent=$(fiscal_frames)
$EMU "$EXE" --process-job-real "$(hostpath "$WORK/cli/job.inp")" "$(hostpath "$WORK/cli/job.out")" \
    "$(hostpath "$WORK/job.cfg")" "${CONFIRM[@]}" >out.txt 2>err.txt
rc=$?
[[ $rc == 2 ]] || fail "process-job-real onto an earlier result: exit code $rc"
said "does not replace it: $(hostpath "$WORK/cli/job.out")" || fail "process-job-real: the file is not named"
[[ $(cat cli/job.out) == EARLIER ]] || fail "process-job-real: the earlier result changed"
for out in "$WORK/cli/job.inp" "$WORK/cli" "$WORK/cli/missing/r.out"; do
    $EMU "$EXE" --datecs-execute-print-plan "$(hostpath "$WORK/cli/job.inp")" "$(hostpath "$WORK/job.cfg")" \
        "${CONFIRM[@]}" --out "$(hostpath "$out")" >out.txt 2>err.txt
    rc=$?
    [[ $rc == 2 ]] || fail "execute-print-plan --out $out: exit code $rc"
    tr -d '\r' <err.txt | grep -q 'No fiscal command was sent' || fail "execute-print-plan --out $out: no refusal"
done
cmp -s cli/job.inp cli/job.ref || fail "execute-print-plan: the job file was overwritten"
[[ $(fiscal_frames) == "$sent" ]] || fail "command line: a refused job reached the register"

echo "kept_jobs_on_sim: all cases passed"
