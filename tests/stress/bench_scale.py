#!/usr/bin/env python3
"""How the bridge scales with what lies in its folders, with the default
stability settings (pollIntervalMs 500, stableFileChecks 3, stableFileDelayMs
200) against a zero-time zelvane-sim:

- for each backlog size, that many job files dropped into the input folder
  at once while the headless bridge runs: the time to the first result, jobs
  per second, and the per-job time in the first and in the last tenth of the
  backlog (from the result files' write times);
- the idle headless bridge's CPU use (share of one core over a window after
  start-up) with empty folders, with files in the input folder that do not
  match the mask, and with jobs waiting in recovery, once with their records
  and once with the payload alone (the record rebuilt from it): each is
  checked against 0.1 % of a core and twice the empty folders' figure;
- the bridge's CPU time per job line for receipts of 1,000 to 40,000 lines
  (as many jobs of each size as make the same number of lines), checked
  against 1.5 times the smallest.

  bench_scale.py <zelvane> <zelvane-sim> <work folder> [--sizes 1,100,1000,10000]
                 [--idle files:10000,files:30000,records:1000,...] [--idle-seconds 30]
                 [--lines 1000,10000,40000]"""

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import Bridge, Sim, drop_job, fresh_folder, job_text, wait_for  # noqa: E402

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
        cpu_before = cpu_seconds(bridge.proc.pid)
        dropped = time.time_ns()
        for i in range(n):
            os.replace(staging / f"J{i:05d}.inp", store / "input" / f"J{i:05d}.inp")
        drop_s = (time.time_ns() - dropped) / 1e9
        if not wait_for(lambda: count_results(store / "output") >= n, 60 + n * 0.2, 0.1):
            raise RuntimeError(f"backlog {n}: only {count_results(store / 'output')} results")
        cpu_ms = (cpu_seconds(bridge.proc.pid) - cpu_before) * 1000 / n
    finally:
        bridge.stop()
        sim.stop()
    times = sorted(e.stat().st_mtime_ns for e in os.scandir(store / "output") if e.name.endswith(".out"))
    first = (times[0] - dropped) / 1e9
    row = {"n": n, "first_s": first, "drop_s": drop_s, "cpu_ms": cpu_ms}
    if n > 1:
        row["jobs_per_s"] = (n - 1) / ((times[-1] - times[0]) / 1e9)
        k = max(1, n // 10)
        row["first_tenth_ms"] = (times[k] - times[0]) / 1e6 / k
        row["last_tenth_ms"] = (times[-1] - times[-1 - k]) / 1e6 / k
    return row


def cpu_seconds(pid):
    """The process's CPU time, exited threads included (clock ticks)."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_ns(pid):
    """The CPU time of the process's threads to the nanosecond (schedstat);
    an idle bridge uses less than a clock tick a second."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def fill_recovery(recovery, jobs, with_records):
    for i in range(jobs):
        job = recovery / f"job-{1700000000000 + i}-1"
        job.mkdir(parents=True)
        payload = job / f"W{i:05d}.inp"
        payload.write_bytes(job_text(f"W{i:05d}", 3).encode())
        if with_records:
            (job / "job.meta").write_text(
                f"version=2\njobId={job.name}\noriginalInputName={payload.name}\npayloadPath={payload}\n"
                f"claimPath={payload}\nreasonCode=ambiguous_post_mutation\nlifecycleState=unverified\n"
                "currentStage=interrupted\n")


def idle_cpu(a, kind, count):
    """Share of one core (%) the idle headless bridge uses with count files
    (kind "files": not matching the mask) or jobs in recovery (kind
    "records": with their job.meta; "payloads": the payload alone)."""
    work = a.work / f"idle-{kind}-{count}"
    fresh_folder(work)
    sim = Sim(a.sim, work, ZERO_TIME)
    bridge = Bridge(a.zelvane, work, sim.tcp_port, **DEFAULTS)
    if kind == "files":
        for i in range(count):
            (bridge.store / "input" / f"R{i:05d}.txt").write_bytes(b"0\r\n")
    elif kind in ("records", "payloads"):
        fill_recovery(bridge.store / "recovery", count, kind == "records")
    bridge.start()
    try:
        time.sleep(3)
        if bridge.proc.poll() is not None:
            raise RuntimeError(f"idle {kind} {count}: the bridge ended: " + (work / "bridge.out").read_text())
        before = cpu_ns(bridge.proc.pid)
        start = time.monotonic()
        time.sleep(a.idle_seconds)
        used = (cpu_ns(bridge.proc.pid) - before) / 1e9
        share = used / (time.monotonic() - start) * 100
    finally:
        bridge.stop()
        sim.stop()
    return share


def per_line_cpu(a, lines, total_lines):
    """CPU time of the bridge per job line (µs), over as many jobs of this
    many lines as make total_lines, dropped one after the other."""
    work = a.work / f"lines-{lines}"
    fresh_folder(work)
    sim = Sim(a.sim, work, ZERO_TIME)
    bridge = Bridge(a.zelvane, work, sim.tcp_port, **DEFAULTS)
    jobs = max(1, total_lines // lines)
    texts = [job_text(f"L{lines}x{j:03d}", lines) for j in range(jobs)]
    bridge.start()
    try:
        wait_for(lambda: (bridge.store / "recovery").is_dir(), 10)
        time.sleep(1)
        used = 0.0
        for j, text in enumerate(texts):
            name = f"L{lines}x{j:03d}"
            before = cpu_seconds(bridge.proc.pid)
            drop_job(bridge.store, name, text)
            if not wait_for(lambda: (bridge.store / "output" / (name + ".out")).exists(), 600, 0.02):
                raise RuntimeError(f"{lines}-line job {j}: no result file")
            used += cpu_seconds(bridge.proc.pid) - before
    finally:
        bridge.stop()
        sim.stop()
    return used / (jobs * lines) * 1e6, jobs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zelvane", type=lambda p: Path(p).resolve())
    ap.add_argument("sim", type=lambda p: Path(p).resolve())
    ap.add_argument("work", type=lambda p: Path(p).resolve())
    ap.add_argument("--sizes", default="1,100,1000,10000")
    ap.add_argument("--idle", default="files:10000,files:30000,records:1000,records:3000,"
                    "payloads:1000,payloads:3000")
    ap.add_argument("--idle-seconds", type=float, default=30)
    ap.add_argument("--lines", default="1000,10000,40000")
    a = ap.parse_args()
    fresh_folder(a.work)
    print("scaling benchmark: default stability settings, zero-time register, files dropped at once")
    print(f"  {'files':>6} {'first result':>13} {'jobs/s':>8} {'per job, first tenth':>21} {'last tenth':>11} "
          f"{'bridge CPU per job':>19}")
    rows = []
    for n in (int(x) for x in a.sizes.split(",") if x):
        r = backlog(a, n)
        rows.append(r)
        if n > 1:
            print(f"  {n:>6} {r['first_s']:>11.2f} s {r['jobs_per_s']:>8.1f} {r['first_tenth_ms']:>18.1f} ms "
                  f"{r['last_tenth_ms']:>8.1f} ms {r['cpu_ms']:>16.2f} ms", flush=True)
        else:
            print(f"  {n:>6} {r['first_s']:>11.2f} s {'-':>8} {'-':>21} {'-':>11} {r['cpu_ms']:>16.2f} ms", flush=True)
    per_job = [t for r in rows if r["n"] >= 100 for t in (r["first_tenth_ms"], r["last_tenth_ms"])]
    if len(per_job) >= 2:
        print(f"  per-job time (first and last tenths), largest over smallest from 100 files up: "
              f"{max(per_job) / min(per_job):.2f} (target <= 2)")
    print("  (the first result counts from the first file dropped; "
          + ", ".join(f"{r['n']} files took {r['drop_s']:.2f} s to drop" for r in rows if r["n"] >= 1000) + ")")
    print(f"idle headless bridge, CPU over {a.idle_seconds:g} s after start-up "
          "(target: within 0.1 % of a core and twice the empty folders' figure)")
    empty = idle_cpu(a, "empty", 0)
    print(f"  {'empty folders':<40} {empty:>7.3f} %", flush=True)
    labels = {"files": "files not matching the mask", "records": "jobs in recovery with records",
              "payloads": "jobs in recovery, records rebuilt"}
    failed = []
    for item in (x for x in a.idle.split(",") if x):
        kind, count = item.split(":")
        share = idle_cpu(a, kind, int(count))
        ok = share <= 0.1 and share <= 2 * max(empty, 0.001)
        if not ok:
            failed.append(item)
        print(f"  {int(count):>6} {labels[kind]:<33} {share:>7.3f} %  {'ok' if ok else 'OVER'}", flush=True)
    sizes = [int(x) for x in a.lines.split(",") if x]
    if sizes:
        print("bridge CPU per job line (target: largest over smallest <= 1.5)")
        per_line = {}
        for lines in sizes:
            per_line[lines], jobs = per_line_cpu(a, lines, max(sizes))
            print(f"  {lines:>6} lines x {jobs:>3} jobs {per_line[lines]:>10.1f} us per line", flush=True)
        ratio = max(per_line.values()) / min(per_line.values())
        print(f"  largest over smallest: {ratio:.2f}")
        if ratio > 1.5:
            failed.append("per-line cost")
    if failed:
        print("over target: " + ", ".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
