#!/usr/bin/env bash
# One bridge per job store, and folders that must not stop the bridge,
# against the zelvane-sim program over TCP: a second headless bridge on the
# same store ends with exit code 3 and says which process holds it, and runs
# once the first is killed; names in the archive and error folders taken by
# a folder (natively also a link that points nowhere and a FIFO) give the
# job the next free name; a long job name moves to another drive; the input
# folder removed while the bridge runs is said once.
#
#   bridge_folders_on_sim.sh <zelvane> <zelvane-sim> <work folder> <source folder> [emulator]
set -u
EXE=$1 SIM=$2 WORK=$3 SRC=$4 EMU=${5:-}
# shellcheck source=on_sim_run.sh
source "$SRC/tests/e2e/on_sim_run.sh"
fail_details() { echo "--- files"; find store "$OTHER" -print 2>/dev/null | sort; }
start_sim_in_work_folder

SALE=$'S;Milk~unit~buc;A;1.00;1\r\nT\r\n'
# Another volume than the work folder (a tmpfs; Z:\dev\shm under Wine).
OTHER=/dev/shm/zlv-bridge-folders-$$
rm -rf "$OTHER"
trap 'stop_all; rm -rf "$OTHER"' EXIT
closed_at_least() { [[ $(grep -c ' receipt-close ' journal.log) -ge $1 ]]; }
said() { tr -d '\r' <"${2:-out.txt}" | grep -qF -- "$1"; }
said_count() { tr -d '\r' <out.txt | grep -cF -- "$1"; }

start_bridge() {
    $EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >"${1:-out.txt}" 2>err.txt &
    bridge_pid=$!
}
stop_bridge() {
    [[ -z "$EMU" ]] && kill -INT "$bridge_pid"
    wait "$bridge_pid"; local rc=$?; bridge_pid=""
    [[ $rc == 0 ]] || fail "$1: exit code $rc"
}

rm -rf store && mkdir -p store/input store/output store/error store/archive
write_store_settings "$WORK/store/archive"

# 1. Two bridges on one store: the second ends with 3 and names the holder;
# after the first is killed, the next one runs.
start_bridge
sim_wait_for 300 test -e store/zelvane.lock || fail "the first bridge took no lock"
printf '%s' "$SALE" >store/input/first.inp
sim_wait_for 600 closed_at_least 1 || fail "the first bridge printed nothing"
sim_wait_for 300 test -f store/archive/first.inp || fail "the first job was not archived"
first_pid=$bridge_pid
$EMU "$EXE" --folder-bridge-real "$(store_ini)" "${CONFIRM[@]}" >second.txt 2>>err.txt
rc=$?
[[ $rc == 3 ]] || fail "second bridge: exit code $rc"
said "Folder bridge cannot start: the job store $(hostpath "$WORK/store") is in use by another bridge (process " second.txt ||
    fail "second bridge: $(cat second.txt)"
# 1b. Another spelling of the same input folder, with a store of its own
# beside its own settings file: refused with 3 before anything, never
# "armed" (natively a link and ".." spellings; under Wine a drive letter
# for the folder, a link and the "\\?\" form).
ln -sfn "$WORK/store/input" "$WORK/link-in"
spellings=("$(hostpath "$WORK/link-in")" "$(hostpath "$WORK/second/../store/input")")
if [[ -n "$EMU" ]]; then
    prefix=${ZLV_WINEPREFIX:-$SRC/build/windows/wineprefix}
    ln -sfn "$WORK/store/input" "$prefix/dosdevices/t:"
    spellings+=('T:\' "\\\\?\\$(hostpath "$WORK/store/input")")
fi
# Each spelling beside a first bridge started for it (one ends 60 seconds
# after its last job).
said_start() { said "Folder bridge armed for input folder: " || said "Folder bridge cannot start: "; }
kill -9 "$first_pid"; wait "$first_pid" 2>/dev/null; bridge_pid=""
for spelling in "${spellings[@]}"; do
    rm -rf second && mkdir -p second
    sed "s|^inputFolder=.*|inputFolder=$(printf '%s' "$spelling" | sed 's/[\\&|]/\\&/g')|" Zelvane.ini >second/Zelvane.ini
    grep -qxF "inputFolder=$spelling" second/Zelvane.ini || fail "spelling $spelling: not written"
    # The lock of a bridge killed a moment ago may not be free yet (Wine
    # notices the end of a process a little later): started again then.
    for attempt in 1 2 3 4 5; do
        : >out.txt
        start_bridge
        sim_wait_for 300 said_start || fail "the first bridge did not start: $(cat out.txt)"
        said "Folder bridge armed for input folder: " && break
        wait "$bridge_pid"; bridge_pid=""
        sleep 1
    done
    said "Folder bridge armed for input folder: " || fail "the first bridge did not arm: $(cat out.txt)"
    $EMU "$EXE" --folder-bridge-real "$(hostpath "$WORK/second/Zelvane.ini")" "${CONFIRM[@]}" >second.txt 2>>err.txt
    rc=$?
    kill -0 "$bridge_pid" 2>/dev/null || fail "input folder spelt $spelling: the first bridge ended meanwhile"
    kill -9 "$bridge_pid"; wait "$bridge_pid" 2>/dev/null; bridge_pid=""
    [[ $rc == 3 ]] || fail "input folder spelt $spelling: exit code $rc: $(cat second.txt)"
    said "Folder bridge cannot start: the input folder " second.txt && said " is in use by another bridge" second.txt ||
        fail "input folder spelt $spelling: $(cat second.txt)"
    said "armed" second.txt && fail "input folder spelt $spelling: said it armed"
    [[ -z $(ls second | grep -vx -e Zelvane.ini -e zelvane.lock) ]] || fail "input folder spelt $spelling: made $(ls second)"
done
[[ -n "$EMU" ]] && rm -f "$prefix/dosdevices/t:"
rm -rf second "$WORK/link-in"
[[ -e store/zelvane.lock ]] || fail "the lock file went with the process"

# 2. Names taken in the archive and the error folder: the next free name,
# and the bridge goes on. An invalid job is never said to have printed.
mkdir -p store/archive/dir.inp/inside store/error/bad.inp
takers=(dir)
if [[ -z "$EMU" ]]; then
    ln -s "$WORK/gone" store/archive/link.inp
    mkfifo store/archive/fifo.inp
    takers+=(link fifo)
fi
start_bridge
for t in "${takers[@]}"; do printf '%s' "$SALE" >"store/input/$t.inp"; done
printf 'NOT A JOB\r\n' >store/input/bad.inp
sim_wait_for 600 closed_at_least $((1 + ${#takers[@]})) || fail "taken names: not every job printed"
for t in "${takers[@]}"; do
    sim_wait_for 300 test -f "store/archive/$t-2.inp" || fail "$t.inp: not archived as $t-2.inp"
done
sim_wait_for 300 test -f store/error/bad-2.inp || fail "bad.inp: not moved to the error folder as bad-2.inp"
[[ -d store/archive/dir.inp/inside && -d store/error/bad.inp ]] || fail "a taken name was touched"
[[ -z "$EMU" ]] && { [[ -L store/archive/link.inp && -p store/archive/fifo.inp ]] || fail "a taken name was touched"; }

# 3. The input folder removed while the bridge runs: said once; the bridge
# goes on when it is back.
rm -rf store/input
sim_wait_for 300 said "InputFolderMissing: the input folder is missing; the bridge waits for it (" ||
    fail "the missing input folder is not said"
sleep 1
mkdir -p store/input
printf '%s' "$SALE" >store/input/back.inp
sim_wait_for 600 closed_at_least $((2 + ${#takers[@]})) || fail "the job after the folder came back did not print"
stop_bridge "taken names"
[[ $(said_count "InputFolderMissing") == 1 ]] || fail "the missing input folder is said more than once"
tr -d '\r' <out.txt | grep '^Paused' | grep -qvx 'Paused: bridge paused' && fail "the bridge paused by itself"
said "may have been printed" && fail "a job reads as maybe printed"
[[ -z $(ls store/recovery 2>/dev/null) ]] || fail "a job was kept: $(ls store/recovery)"

# 4. A long job name moves to an archive on another drive: the copy's
# temporary name stays within 255 characters.
mkdir -p "$OTHER/archive"
write_store_settings "$OTHER/archive"
long=$(printf 'L%.0s' {1..240}).inp
start_bridge
printf '%s' "$SALE" >"store/input/$long"
sim_wait_for 600 closed_at_least $((3 + ${#takers[@]})) || fail "long name: not printed"
sim_wait_for 300 test -f "$OTHER/archive/$long" || fail "long name: not archived on the other drive"
stop_bridge "long name"
[[ $(ls "$OTHER/archive") == "$long" ]] || fail "long name: $(ls "$OTHER/archive")"
[[ -z $(ls store/recovery 2>/dev/null) ]] || fail "long name: the job was kept"
echo "bridge folders on zelvane-sim: ok"
