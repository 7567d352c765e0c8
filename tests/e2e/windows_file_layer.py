#!/usr/bin/env python3
"""Zelvane.exe's file layer under Wine, against zelvane-sim over TCP: an
input folder of 400 characters (a Windows 10 system without the long-path
setting stops at 260 unless the program passes the extended-length form),
and read-only job files whose archive and error folders lie on another
drive (a tmpfs mapped as a drive letter, so every move out of the store is
a copy between volumes). Every job must print once or go to the error
folder, each in exactly one place, and the bridge must never pause.

  windows_file_layer.py --exe Zelvane.exe --sim zelvane-sim --wineprefix P --work DIR

Exit 0 when everything held, 1 otherwise, 77 (skipped) without a second
file system for the other drive."""

import argparse
import os
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "stress"))
from stress_lib import Bridge, Journal, Sim, Wine, check_invariant, fresh_folder, job_text, wait_for  # noqa: E402

FISCAL_NUMBER = "02517985"  # the simulated register's
DRIVE = "S"


def deep_input_folder(work, wine, length):
    """A folder below work whose Windows form is length characters."""
    folder = work / "in"
    i = 0
    while len(wine.path(folder / "input")) + 41 < length:
        folder /= chr(ord("a") + i % 26) * 40
        i += 1
    rest = length - len(wine.path(folder / "input")) - 1
    if rest > 0:
        folder /= "z" * rest
    return folder / "input"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", type=Path, required=True)
    ap.add_argument("--sim", type=Path, required=True)
    ap.add_argument("--wineprefix", type=Path, required=True)
    ap.add_argument("--work", type=Path, required=True)
    a = ap.parse_args()
    work = a.work.resolve()
    exe = a.exe.resolve()
    fresh_folder(work)
    other = Path("/dev/shm") / f"zlv-file-layer-{os.getpid()}"
    if not Path("/dev/shm").is_dir() or os.stat("/dev/shm").st_dev == os.stat(work).st_dev:
        print("SKIP: no second file system for the other drive")
        return 77
    fresh_folder(other)
    wine = Wine(a.wineprefix)
    wine.map_drive(DRIVE, other)
    failures = []
    sim = None
    bridge = None
    try:
        sim = Sim(a.sim, work, ["--print-ms", "5", "--read-ms", "1"])
        journal = Journal(sim.journal)
        inp = deep_input_folder(work, wine, 400)
        folders = {"input": inp, "error": other / "error", "archive": other / "archive"}
        bridge = Bridge(exe, work, sim.tcp_port, folders=folders, wine=wine)
        print(f"input folder: {len(wine.path(inp))} characters; archive and error folders on {DRIVE}: "
              f"({wine.path(other / 'archive')})")
        # A plain job, two read-only ones (one printed, one refused) and one
        # after them: a read-only job that stopped the bridge would leave
        # the last one waiting.
        jobs = {"L000001": (job_text("L000001", 2), False), "L000002": (job_text("L000002", 1), True),
                "L000003": ("not a job line\r\n", True), "L000004": (job_text("L000004", 1), False)}
        dropped = {}
        for name, (text, read_only) in jobs.items():
            tmp = inp / (name + ".writing")
            tmp.write_bytes(text.encode())
            if read_only:
                tmp.chmod(0o444)  # Wine shows a file its user cannot write as read-only
            os.replace(tmp, inp / (name + ".inp"))
            dropped[name] = text

        bridge.start()
        done = wait_for(lambda: not any(inp.glob("*.inp")) and len(list((other / "archive").glob("*.inp"))) == 3 and
                        len(list((other / "error").glob("*.inp"))) == 1, 180, 0.2)
        time.sleep(0.5)
        bridge.kill()
        journal.update()
        out = (work / "bridge.out").read_text(errors="replace")
        if not done:
            failures.append("the jobs did not all reach the archive and error folders")
        for line in out.splitlines():
            if line.startswith(("Paused", "CleanupIncomplete", "JobStoreBlocked")):
                failures.append(f"the bridge said: {line}")
        for name in ("L000001", "L000002", "L000004"):
            result = work / "store" / "output" / (name + ".out")
            if not result.exists() or FISCAL_NUMBER not in result.read_text(errors="replace"):
                failures.append(f"{name}: no result file that says success")
        store_root = inp.parent
        for area in ("work", "recovery"):
            left = list((store_root / area).iterdir()) if (store_root / area).exists() else []
            if left:
                failures.append(f"{area}/ holds {[p.name for p in left]}")
        failures += check_invariant(work / "store", journal, dropped, {}, lambda t: FISCAL_NUMBER in t, folders)
        leftovers = [p.name for d in ("archive", "error") for p in (other / d).iterdir() if ".zlv-" in p.name]
        if leftovers:
            failures.append(f"temporary files left: {leftovers}")
        if failures:
            print(out)
    finally:
        if bridge:
            bridge.kill()
        if sim:
            sim.stop()
        wine.unmap_drives()
        for path in other.rglob("*"):
            path.chmod(0o755 if path.is_dir() else 0o644)
        shutil.rmtree(other, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("windows file layer: 400-character input folder and read-only jobs across drives: all held")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
