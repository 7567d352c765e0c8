#!/usr/bin/env python3
"""Kill harness: the headless folder bridge (the real program) against
zelvane-sim with a stream of job files, killed with SIGKILL at a random
moment, started again, and so on. After every kill and at the end the
promise is checked from the folders and the register's journal alone.

  kill_harness.py <zelvane> <zelvane-sim> <work folder> [--kills N] [--seed S]
      [--wine-prefix P --other-drive DIR]

The Windows build: with --wine-prefix the program is Zelvane.exe under Wine
in that prefix. --other-drive maps a folder (on another file system, such
as a tmpfs) as a drive (--drive, R: by default) and puts the archive and
error folders there: successful jobs are archived, and every move out of
the store crosses volumes (a copy, which a kill can interrupt). --refused-share and
--refused-bytes make more and bigger refused jobs, so that kills land
inside those copies.

Exit 0 when every check held; 1 with the breaks listed otherwise."""

import random
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import (Bridge, Journal, Sim, Wine, arguments, check_invariant, drop_job, finish,  # noqa: E402
                        fresh_folder, job_text, store_summary, wait_for)

FISCAL_NUMBER = "02517985"  # the simulated register's


def result_success(text):
    return FISCAL_NUMBER in text


def main():
    ap = arguments("zelvane", "kills", 50)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--max-delay", type=float, default=0.2, help="latest kill moment after a start, seconds")
    ap.add_argument("--min-delay", type=float, default=0.0, help="earliest kill moment after a start, seconds")
    ap.add_argument("--wine-prefix", type=Path, default=None, help="run the Windows program under Wine")
    ap.add_argument("--other-drive", type=Path, default=None,
                    help="a folder mapped as a drive holding the archive and error folders (with --wine-prefix)")
    ap.add_argument("--drive", default="R", help="the letter of that drive")
    ap.add_argument("--refused-share", type=float, default=0.03, help="share of job files that are refused")
    ap.add_argument("--refused-bytes", type=int, default=0, help="size of a refused job file (0: one line)")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = a.work
    fresh_folder(work)

    # Short processing times so that a kill lands anywhere on a job's road.
    sim = Sim(a.sim, work, ["--print-ms", "8", "--read-ms", "2", "--report-ms", "30"])
    wine = Wine(a.wine_prefix) if a.wine_prefix else None
    folders = None
    if wine and a.other_drive:
        other = a.other_drive.resolve()
        fresh_folder(other)
        wine.map_drive(a.drive, other)
        folders = {"error": other / "error", "archive": other / "archive"}
    bridge = Bridge(a.zelvane, work, sim.tcp_port, folders=folders, wine=wine)
    folders = bridge.folders
    store = bridge.store
    journal = Journal(sim.journal)
    dropped, guard, never_sent = {}, {}, set()
    breaks, kill_points = [], {}
    cancelled = retry_faults = 0
    next_job = 1
    t0 = time.monotonic()

    def new_job():
        nonlocal next_job
        name = f"K{next_job:06d}"
        next_job += 1
        text = job_text(name, rng.choice((1, 2, 3, 10)))
        if rng.random() < a.refused_share:
            # Refused: goes to the error folder.
            # Its name in it: every job's bytes are its own, so that the
            # one-place check by content tells the jobs apart.
            text = f"not a job line {name}\r\n" + "not a job line\r\n" * max(0, a.refused_bytes // 16 - 1)
            never_sent.add(name)
        drop_job(store, name, text)
        dropped[name] = text

    survived = 0
    for kill in range(a.kills):
        for _ in range(rng.choice((0, 1, 1, 2))):
            new_job()
        if rng.random() < 0.08:
            # The connection drops at the identity read: the bridge waits
            # before it tries again, and may be killed in that wait.
            sim.control("fault cmd=90 count=1 action=close")
            retry_faults += 1
        bridge.start()
        time.sleep(rng.uniform(a.min_delay, max(a.min_delay, a.max_delay)))
        bridge.kill()
        time.sleep(0.02)  # the register finishes what it had already received
        journal.update()
        point = journal.last_rx or "none"
        kill_points[point] = kill_points.get(point, 0) + 1
        state = sim.state()
        open_slip = state.get("receipt-slip") if state.get("receipt") != "none" else None
        for job in (store / "work").iterdir() if (store / "work").exists() else []:
            for f in job.iterdir():
                if f.suffix == ".inp":
                    guard.setdefault(f.stem, (journal.count_lines, open_slip))
        if open_slip:
            # The operator cancels the receipt left open on the register's keypad.
            sim.control("set receipt none")
            cancelled += 1
        sim.control("clear-faults")
        found = check_invariant(store, journal, dropped, guard, result_success, folders, never_sent)
        if found:
            breaks += [f"after kill {kill + 1}: {b}" for b in found]
            break
        survived += 1

    # A last run to the end: everything left in the input folder is done.
    if not breaks:
        bridge.start()
        wait_for(lambda: not any((store / "input").glob("*.inp")), 120, 0.05)
        if wine:
            # Zelvane.exe under Wine hears no Ctrl+C and would end only after
            # its idle minute: once the last job has left the work area it
            # has nothing left to do, and the kill ends it as well.
            wait_for(lambda: not (store / "work").exists() or not any((store / "work").iterdir()), 60, 0.05)
            time.sleep(1.0)
            bridge.kill()
        else:
            time.sleep(0.5)
            bridge.stop()
        journal.update()
        breaks += [f"at the end: {b}" for b in check_invariant(store, journal, dropped, guard, result_success, folders, never_sent)]
        left = list((store / "work").iterdir()) if (store / "work").exists() else []
        if left:
            breaks.append(f"at the end: {len(left)} job(s) still in the work area after a clean stop")
    sim.stop()
    if wine:
        wine.unmap_drives()

    print(f"kill harness: seed {seed}, {time.monotonic() - t0:.1f} s")
    print(f"  kills survived: {survived} (of {a.kills}), program starts: {bridge.runs}")
    print(f"  jobs: {len(dropped)}, " + store_summary(store, journal, folders))
    probes = sum(1 for d in ("input", "error", "archive") if d in folders for f in folders[d].iterdir()
                 if f.name.startswith(".zlv_write_probe_"))
    print(f"  open receipts cancelled by the operator: {cancelled}, retry-wait faults: {retry_faults}, "
          f"folder write probes left by kills: {probes}")
    print("  last command the register received at each kill: " +
          ", ".join(f"{k}: {v}" for k, v in sorted(kill_points.items())))
    code = finish(breaks)
    if wine and a.other_drive and not breaks:
        shutil.rmtree(a.other_drive, ignore_errors=True)  # big refused jobs in a tmpfs take memory
    return code


if __name__ == "__main__":
    sys.exit(main())
