#!/usr/bin/env python3
"""Soak: starts zelvane-sim and runs zelvane-soak against it (many jobs
through one folder bridge, faults at a low rate, the operator's actions
played),
then checks the promise from the folders and the register's journal, and
that resident memory did not grow with the number of jobs.

  soak.py <zelvane-soak> <zelvane-sim> <work folder> [--jobs N] [--seed S] [--fault-rate R]"""

import random
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import (Journal, Sim, arguments, check_invariant, finish, fresh_folder, job_text,  # noqa: E402
                        store_summary)

# Growth allowed between the first sample and the last, whatever the run's
# length: caches filling once, the allocator's own slack.
MEMORY_SLACK_KIB = 4096


def main():
    ap = arguments("soak", "jobs", 300)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--fault-rate", type=float, default=0.02)
    ap.add_argument("--no-synforever", action="store_true", help="leave out the register that sends SYN for ever")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    fresh_folder(a.work)
    sim = Sim(a.sim, a.work, ["--print-ms", "2", "--read-ms", "1", "--report-ms", "10"])
    try:
        run = subprocess.run([str(a.soak), str(a.work), str(a.jobs), str(sim.tcp_port), str(sim.control_port),
                              str(seed), str(a.fault_rate), "0" if a.no_synforever else "1"],
                             capture_output=True, text=True)
    finally:
        sim.stop()
    figures = dict(l.split("=", 1) for l in run.stdout.splitlines() if "=" in l)
    breaks = []
    if run.returncode != 0:
        breaks.append(f"zelvane-soak ended with {run.returncode}: {run.stderr.strip()[-2000:]}")

    store = a.work / "store"
    journal = Journal(a.work / "journal.log")
    dropped = {}
    manifest = a.work / "jobs.txt"
    for line in manifest.read_text().splitlines() if manifest.exists() else []:
        name, lines = line.split()
        dropped[name] = f"not a job line {name}\r\n" if lines == "invalid" else job_text(name, int(lines))
    jobs = len(dropped)
    breaks += check_invariant(store, journal, dropped, {}, lambda t: "02517985" in t)

    samples = [tuple(map(int, s.split(":"))) for s in figures.get("memory_kib", "").split(",") if ":" in s]
    if len(samples) >= 2 and figures.get("memory_meaningful") == "1":
        first, last = samples[0][1], samples[-1][1]
        if last - first > MEMORY_SLACK_KIB:
            breaks.append(f"resident memory grew from {first} KiB to {last} KiB over {jobs} jobs")
    print(f"soak: seed {seed}, {figures.get('seconds', '?')} s")
    print(f"  jobs: {jobs}, " + store_summary(store, journal))
    print(f"  faults injected: {figures.get('faults_injected')} (of which 72-hour tax-link blocks: "
          f"{figures.get('tax_link_blocks')}), checks again: {figures.get('checks_again')}, "
          f"receipts cancelled on the keypad: {figures.get('receipts_cancelled_on_keypad')}, "
          f"starts after a pause: {figures.get('starts_after_pause')}")
    print("  events: " + ", ".join(f"{k[6:]} {v}" for k, v in figures.items() if k.startswith("event_")))
    if samples:
        print(f"  resident memory: {samples[0][1]} KiB after {samples[0][0]} jobs, "
              f"{samples[-1][1]} KiB after {samples[-1][0]}; samples " +
              " ".join(f"{j}:{k}" for j, k in samples[::max(1, len(samples) // 10)] + samples[-1:]) +
              ("" if figures.get("memory_meaningful") == "1" else " (sanitizer build: not checked)"))
    return finish(breaks)


if __name__ == "__main__":
    sys.exit(main())
