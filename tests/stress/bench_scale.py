#!/usr/bin/env python3
"""How the bridge scales with what lies in its folders, with the default
stability settings (pollIntervalMs 500, stableFileChecks 3, stableFileDelayMs
200) against a zero-time zelvane-sim:

- for each backlog size, that many job files dropped into the input folder
  at once while the headless bridge runs: the time to the first result, jobs
  per second, and the per-job time in the first and in the last tenth of the
  backlog (from the result files' write times);
- for each number of jobs waiting in recovery, the idle headless bridge's
  CPU use (share of one core over a window after start-up).

  bench_scale.py <zelvane> <zelvane-sim> <work folder> [--sizes 1,100,1000,10000]
                 [--recovery 0,100,1000] [--idle-seconds 10]"""

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import Bridge, Sim, fresh_folder, job_text, wait_for  # noqa: E402

DEFAULTS = dict(poll_ms=500, stable_checks=3, stable_delay_ms=200)
ZERO_TIME = ["--read-ms", "0", "--print-ms", "0", "--report-ms", "0"]


def count_results(folder):
    with os.scandir(folder) as it:
        return sum(1 for e in it if e.name.endswith(".out"))


def backlog(a, n):
    work = a.work / f"backlog-{n}"
    fresh_folder(work)
    sim = Sim(a.sim, work, ZERO_TIME)
    bridge = Bridge(a.zelvane, work, sim.tcp_port, **DEFAULTS)
    store = bridge.store
    staging = store / "staging"
    staging.mkdir()
    for i in range(n):
        (staging / f"J{i:05d}.inp").write_bytes(job_text(f"J{i:05d}", 3).encode())
    bridge.start()
    wait_for(lambda: (store / "recovery").is_dir(), 10)
    time.sleep(0.5)
    try:
        dropped = time.time_ns()
        for i in range(n):
            os.replace(staging / f"J{i:05d}.inp", store / "input" / f"J{i:05d}.inp")
        drop_s = (time.time_ns() - dropped) / 1e9
        if not wait_for(lambda: count_results(store / "output") >= n, 60 + n * 0.2, 0.1):
            raise RuntimeError(f"backlog {n}: only {count_results(store / 'output')} results")
    finally:
        bridge.stop()
        sim.stop()
    times = sorted(e.stat().st_mtime_ns for e in os.scandir(store / "output") if e.name.endswith(".out"))
    first = (times[0] - dropped) / 1e9
    row = {"n": n, "first_s": first, "drop_s": drop_s}
    if n > 1:
        row["jobs_per_s"] = (n - 1) / ((times[-1] - times[0]) / 1e9)
        k = max(1, n // 10)
        row["first_tenth_ms"] = (times[k] - times[0]) / 1e6 / k
        row["last_tenth_ms"] = (times[-1] - times[-1 - k]) / 1e6 / k
    return row


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cpu(a, jobs):
    work = a.work / f"recovery-{jobs}"
    fresh_folder(work)
    sim = Sim(a.sim, work, ZERO_TIME)
    bridge = Bridge(a.zelvane, work, sim.tcp_port, **DEFAULTS)
    recovery = bridge.store / "recovery"
    for i in range(jobs):
        job = recovery / f"job-{1700000000000 + i}-1"
        job.mkdir(parents=True)
        payload = job / f"W{i:05d}.inp"
        payload.write_bytes(job_text(f"W{i:05d}", 3).encode())
        (job / "job.meta").write_text(
            f"version=2\njobId={job.name}\noriginalInputName={payload.name}\npayloadPath={payload}\n"
            f"claimPath={payload}\nreasonCode=ambiguous_post_mutation\nlifecycleState=unverified\n"
            "currentStage=interrupted\n")
    bridge.start()
    try:
        time.sleep(3)
        before = cpu_seconds(bridge.proc.pid)
        start = time.monotonic()
        time.sleep(a.idle_seconds)
        used = cpu_seconds(bridge.proc.pid) - before
        share = used / (time.monotonic() - start) * 100
    finally:
        bridge.stop()
        sim.stop()
    return share


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zelvane", type=lambda p: Path(p).resolve())
    ap.add_argument("sim", type=lambda p: Path(p).resolve())
    ap.add_argument("work", type=lambda p: Path(p).resolve())
    ap.add_argument("--sizes", default="1,100,1000,10000")
    ap.add_argument("--recovery", default="0,100,1000")
    ap.add_argument("--idle-seconds", type=float, default=10)
    a = ap.parse_args()
    fresh_folder(a.work)
    print("scaling benchmark: default stability settings, zero-time register, files dropped at once")
    print(f"  {'files':>6} {'first result':>13} {'jobs/s':>8} {'per job, first tenth':>21} {'last tenth':>11}")
    rows = []
    for n in (int(x) for x in a.sizes.split(",") if x):
        r = backlog(a, n)
        rows.append(r)
        if n > 1:
            print(f"  {n:>6} {r['first_s']:>11.2f} s {r['jobs_per_s']:>8.1f} {r['first_tenth_ms']:>18.1f} ms "
                  f"{r['last_tenth_ms']:>8.1f} ms", flush=True)
        else:
            print(f"  {n:>6} {r['first_s']:>11.2f} s {'-':>8} {'-':>21} {'-':>11}", flush=True)
    per_job = [t for r in rows if r["n"] >= 100 for t in (r["first_tenth_ms"], r["last_tenth_ms"])]
    if len(per_job) >= 2:
        print(f"  per-job time (first and last tenths), largest over smallest from 100 files up: "
              f"{max(per_job) / min(per_job):.2f} (target <= 2)")
    print("  (the first result counts from the first file dropped; "
          + ", ".join(f"{r['n']} files took {r['drop_s']:.2f} s to drop" for r in rows if r["n"] >= 1000) + ")")
    print(f"  {'recovery jobs':>13} {'idle CPU (headless)':>20}")
    for jobs in (int(x) for x in a.recovery.split(",") if x):
        print(f"  {jobs:>13} {idle_cpu(a, jobs):>18.2f} %", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
