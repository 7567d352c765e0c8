#!/usr/bin/env python3
"""Crash-point sweep: the headless folder bridge (the real program) against
zelvane-sim with a few job files, ended without warning right after its
Nth rename or delete under the store, input, output, archive and error
folders, for N = 1, 2, ... until a run ends without reaching N. After each
such stop the program is started again on the same folders and runs to the
end; then every job's bytes must be in exactly one place (counted by
content across the input, work/, recovery/, archive and error folders, or
none for a printed job whose file the input action deletes), never two
receipts, and no record may contradict a result file: a job whose result
file says success is not kept as one whose outcome is unknown.

  crash_sweep.py <zelvane> <zelvane-sim> <work folder> --shim <crash_point_shim.so>
      [--other-volume DIR] [--wine-prefix P --drive R]

The archive and error folders lie on another volume (--other-volume, a
folder on another file system such as /dev/shm): every move out of the
store is a copy, its rename into place and the delete of the store's copy,
each a point of its own.

Natively the shim is preloaded into the program, which it ends itself
(exit status 77). Under Wine (--wine-prefix, Zelvane.exe) the renames and
deletes of every Windows program are made by wineserver: the shim is
preloaded into a wineserver started for the sweep, in a copy of the prefix
of its own, and ends the program's process (named in the control file)
right after the call.

Exit 0 when every check held after every point; 1 with the breaks listed."""

import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "gui"))
from wine_desktop import copy_prefix  # noqa: E402
from stress_lib import (Bridge, Journal, Sim, Wine, arguments, check_invariant, drop_job, finish,  # noqa: E402
                        fresh_folder, job_text, read_job_meta, wait_for)

FISCAL_NUMBER = "02517985"  # the simulated register's
REACHED = 77


def result_success(text):
    return FISCAL_NUMBER in text


def jobs_for(point):
    """Two receipts (archived) and one file that is not a job (to the error
    folder), each with bytes of its own."""
    return {f"P{point:03d}A": job_text(f"P{point:03d}A", 2), f"P{point:03d}B": job_text(f"P{point:03d}B", 1),
            f"P{point:03d}X": f"not a job line P{point:03d}X\r\n"}


def done(store):
    """Nothing left to do: the input folder holds no job and work/ is empty."""
    work = store / "work"
    return not any((store / "input").glob("*.inp")) and (not work.exists() or not any(work.iterdir()))


def check_answers(store, folders):
    """No record contradicts a result file: a job with a success answer is
    never kept as one whose outcome is unknown."""
    breaks = []
    recovery = store / "recovery"
    for job in recovery.iterdir() if recovery.exists() else []:
        meta = read_job_meta(job / "job.meta")
        name = meta.get("originalInputName", job.name)
        out = store / "output" / (name.rsplit(".", 1)[0] + ".out")
        if out.exists() and result_success(out.read_text(errors="replace")):
            breaks.append(f"{name}: its result file says success, but recovery/{job.name} keeps it "
                          f"(currentStage={meta.get('currentStage')}, lifecycleState={meta.get('lifecycleState')})")
    return breaks


class WineServerShim:
    """A wineserver of the prefix with the shim preloaded; the control file
    names the point and the process to end."""

    def __init__(self, wine, shim, roots, control, log):
        self.wine, self.control = wine, control
        env = dict(wine.env, LD_PRELOAD=str(shim), ZLV_CRASH_ROOTS=":".join(str(r) for r in roots),
                   ZLV_CRASH_CONTROL=str(control), ZLV_CRASH_LOG=str(log))
        subprocess.run(["wineserver", "-k"], env=wine.env, check=False)
        subprocess.run(["wineserver", "-w"], env=wine.env, check=False)
        control.write_text("0 0\n")
        self.proc = subprocess.Popen(["wineserver", "-f", "-p"], env=env)
        time.sleep(0.5)

    def arm(self, point, pid):
        tmp = self.control.with_suffix(".new")
        tmp.write_text(f"{point} {pid}\n")
        os.replace(tmp, self.control)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.wine.env, check=False)
        self.proc.wait()


def main():
    ap = arguments("zelvane", "max-points", 400)
    ap.add_argument("--shim", type=Path, required=True)
    ap.add_argument("--other-volume", type=Path, default=Path("/dev/shm/zlv-crash-sweep"))
    ap.add_argument("--wine-prefix", type=Path, default=None)
    ap.add_argument("--drive", default="R")
    a = ap.parse_args()
    work = a.work
    fresh_folder(work)
    other = a.other_volume.resolve()
    wine = None
    if a.wine_prefix:
        # A copy of the prefix of the sweep's own: its wineserver (the one
        # with the shim) is stopped and started at will, and no other test's
        # programs run in it. Beside the work folder, not in it: Wine's own
        # renames in the prefix are no crash points.
        own = work.parent / (work.name + ".prefix")
        shutil.rmtree(own, ignore_errors=True)
        copy_prefix(a.wine_prefix, own, hard_links=True)
        wine = Wine(own)
        wine.map_drive(a.drive, other)
    log = work / "calls.log"
    breaks, reached, jobs_run = [], 0, 0
    server = None
    t0 = time.monotonic()
    point = 0
    while point < a.max_points:
        point += 1
        run = work / f"p{point:03d}"
        fresh_folder(run)
        fresh_folder(other)
        sim = Sim(a.sim, run, ["--print-ms", "2", "--read-ms", "1", "--report-ms", "10"])
        folders = {"error": other / "error", "archive": other / "archive"}
        bridge = Bridge(a.zelvane, run, sim.tcp_port, folders=folders, wine=wine)
        folders = bridge.folders
        store = bridge.store
        roots = [store, other]
        dropped = jobs_for(point)
        never_sent = {n for n, t in dropped.items() if t.startswith("not a job")}
        for name, text in dropped.items():
            drop_job(store, name, text)
        if wine:
            if server is None:
                server = WineServerShim(wine, a.shim.resolve(), [work, other], work / "control", log)
            server.arm(0, 0)
        else:
            os.environ.update(LD_PRELOAD=str(a.shim.resolve()), ZLV_CRASH_ROOTS=":".join(str(r) for r in roots),
                              ZLV_CRASH_AT=str(point), ZLV_CRASH_LOG=str(log))
        log.write_text("")
        bridge.start()
        for key in ("LD_PRELOAD", "ZLV_CRASH_ROOTS", "ZLV_CRASH_AT", "ZLV_CRASH_LOG"):
            os.environ.pop(key, None)
        if wine:
            server.arm(point, bridge.proc.pid)
        ended = wait_for(lambda: bridge.proc.poll() is not None or done(store), 120, 0.02)
        stopped = bridge.proc.poll() is not None
        if wine and stopped:
            status_reached = bridge.proc.returncode in (-signal.SIGKILL, 128 + signal.SIGKILL, REACHED)
        else:
            status_reached = stopped and bridge.proc.returncode == REACHED
        if not ended or not status_reached:
            # The point lies beyond this run's last call: the sweep is done.
            status = bridge.proc.returncode
            if wine:
                server.arm(0, 0)
                wait_for(lambda: done(store), 60, 0.05)
                time.sleep(1.0)
                bridge.kill()
            else:
                bridge.stop()
            sim.stop()
            if not stopped and point > 1:
                break
            breaks.append(f"point {point}: the run ended with status {status} before any point")
            break
        bridge.proc = None
        reached += 1
        at = (log.read_text().splitlines() or ["?"])[-1]
        if wine:
            server.arm(0, 0)
        # Started again on the same folders, without the point: it runs to the end.
        bridge.start()
        if not wait_for(lambda: done(store), 120, 0.05):
            breaks.append(f"point {point} ({at}): the restart did not finish the jobs")
        time.sleep(0.3)
        if wine:
            time.sleep(0.7)
            bridge.kill()
        else:
            bridge.stop()
        journal = Journal(sim.journal)
        sim.stop()
        jobs_run += len(dropped)
        found = check_invariant(store, journal, dropped, {}, result_success, folders, never_sent)
        found += check_answers(store, folders)
        breaks += [f"point {point} ({at}): {b}" for b in found]
        if not found:
            shutil.rmtree(run, ignore_errors=True)
    if server:
        server.stop()
    if wine:
        wine.unmap_drives()
    shutil.rmtree(other, ignore_errors=True)
    print(f"crash sweep: {reached} points reached, {jobs_run} jobs, {time.monotonic() - t0:.1f} s")
    return finish(breaks)


if __name__ == "__main__":
    sys.exit(main())
