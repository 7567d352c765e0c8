#!/usr/bin/env python3
"""Kill harness: the headless folder bridge (the real program) against
zelvane-sim with a stream of job files, killed with SIGKILL at a random
moment, started again, and so on. After every kill and at the end the
promise is checked from the folders and the register's journal alone.

  kill_harness.py <zelvane> <zelvane-sim> <work folder> [--kills N] [--seed S]

Exit 0 when every check held; 1 with the breaks listed otherwise."""

import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import (Bridge, Journal, Sim, arguments, check_invariant, drop_job, finish,  # noqa: E402
                        fresh_folder, job_text, store_summary, wait_for)

FISCAL_NUMBER = "02517985"  # the simulated register's


def result_success(text):
    return FISCAL_NUMBER in text


def main():
    ap = arguments("zelvane", "kills", 50)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--max-delay", type=float, default=0.2, help="latest kill moment after a start, seconds")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = a.work
    fresh_folder(work)

    # Short processing times so that a kill lands anywhere on a job's road.
    sim = Sim(a.sim, work, ["--print-ms", "8", "--read-ms", "2", "--report-ms", "30"])
    bridge = Bridge(a.zelvane, work, sim.tcp_port)
    store = bridge.store
    journal = Journal(sim.journal)
    dropped, guard = {}, {}
    breaks, kill_points = [], {}
    cancelled = retry_faults = 0
    next_job = 1
    t0 = time.monotonic()

    def new_job():
        nonlocal next_job
        name = f"K{next_job:06d}"
        next_job += 1
        text = job_text(name, rng.choice((1, 2, 3, 10)))
        if rng.random() < 0.03:
            text = "not a job line\r\n"  # refused: goes to the error folder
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
        time.sleep(rng.uniform(0, a.max_delay))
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
        found = check_invariant(store, journal, dropped, guard, result_success)
        if found:
            breaks += [f"after kill {kill + 1}: {b}" for b in found]
            break
        survived += 1

    # A last run to the end: everything left in the input folder is done.
    if not breaks:
        bridge.start()
        wait_for(lambda: not any((store / "input").glob("*.inp")), 120, 0.05)
        time.sleep(0.5)
        bridge.stop()
        journal.update()
        breaks += [f"at the end: {b}" for b in check_invariant(store, journal, dropped, guard, result_success)]
        left = list((store / "work").iterdir()) if (store / "work").exists() else []
        if left:
            breaks.append(f"at the end: {len(left)} job(s) still in the work area after a clean stop")
    sim.stop()

    print(f"kill harness: seed {seed}, {time.monotonic() - t0:.1f} s")
    print(f"  kills survived: {survived} (of {a.kills}), program starts: {bridge.runs}")
    print(f"  jobs: {len(dropped)}, " + store_summary(store, journal))
    probes = sum(1 for d in ("input", "error") for f in (store / d).iterdir() if f.name.startswith(".zlv_write_probe_"))
    print(f"  open receipts cancelled by the operator: {cancelled}, retry-wait faults: {retry_faults}, "
          f"folder write probes left by kills: {probes}")
    print("  last command the register received at each kill: " +
          ", ".join(f"{k}: {v}" for k, v in sorted(kill_points.items())))
    return finish(breaks)


if __name__ == "__main__":
    sys.exit(main())
