#!/usr/bin/env python3
"""How the bridge scales with what lies in its folders, with the default
stability settings (pollIntervalMs 500, stableFileChecks 3, stableFileDelayMs
200) against a zero-time zelvane-sim. Every figure is printed with its goal
and marked "MISSED" when it misses it (a figure without a goal says so):

- for each backlog size, that many job files dropped into the input folder
  at once while the headless bridge runs: the time to the first result, jobs
  per second, the per-job time in the first and in the last tenth of the
  backlog (from the result files' write times; on a memory file system, so
  that the figure is the bridge's and not the disk's) and the bridge's CPU
  time per job;
- the idle headless bridge's CPU use (share of one core over a window after
  start-up) with empty folders, with files in the input folder that do not
  match the mask, and with jobs waiting in recovery, once with their records
  and once with the payload alone (the record rebuilt from it): each is
  checked against 0.1 % of a core and twice the empty folders' figure;
- the bridge's CPU time per job line for receipts of 1,000 to 40,000 lines
  (as many jobs of each size as make the same number of lines), checked
  against 1.5 times the smallest;
- what the store keeps, before and after (--before: the program built from
  the commit compared with): the CPU time and the file system calls (strace)
  per isolated job with 0, 1,000 and 3,000 jobs kept in recovery, against
  1.5 times and 1.1 times the figure with none; the tray's scan of 1,000 and
  3,000 kept jobs that share one input name (zlv_bench), per job, against 1.5
  times the smaller; and, on a FUSE mount (bindfs; a file system without
  change notifications) holding the whole store, the idle bridge with 0,
  1,000 and 3,000 jobs kept in recovery against 1.5 times the figure with
  none, and with 10,000 other files in its input folder against 0.1 % of a
  core, and how long a job dropped there takes, against one poll interval
  plus the stability checks.

  bench_scale.py <zelvane> <zelvane-sim> <work folder> [--sizes 1,100,1000,10000]
                 [--idle files:10000,files:30000,records:1000,...] [--idle-seconds 30]
                 [--lines 1000,10000,40000] [--kept 0,1000,3000] [--before <zelvane>]
                 [--bench <zlv_bench>] [--bench-before <zlv_bench>] [--memory /dev/shm]
                 [--fuse-files 10000] [--fuse-kept 0,1000,3000]"""

import argparse
import json
import os
import re
import shutil
import subprocess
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
        cpu_before = cpu_ns(bridge.proc.pid)
        dropped = time.time_ns()
        for i in range(n):
            os.replace(staging / f"J{i:05d}.inp", store / "input" / f"J{i:05d}.inp")
        drop_s = (time.time_ns() - dropped) / 1e9
        if not wait_for(lambda: count_results(store / "output") >= n, 60 + n * 0.2, 0.1):
            raise RuntimeError(f"backlog {n}: only {count_results(store / 'output')} results")
        cpu_ms = (cpu_ns(bridge.proc.pid) - cpu_before) / 1e6 / n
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


FILE_CALLS = {"openat", "open", "stat", "lstat", "fstat", "newfstatat", "statx", "read", "getdents64", "access",
              "faccessat", "faccessat2", "readlink", "readlinkat", "statfs", "fstatfs", "rename", "renameat",
              "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "fcntl", "close"}


def strace_calls(path):
    """The file system calls of an strace -c summary."""
    total = 0
    for line in open(path, errors="replace"):
        parts = line.split()
        if len(parts) >= 5 and parts[-1] in FILE_CALLS and parts[3].isdigit():
            total += int(parts[3])
    return total


def kept_jobs(a, exe, label, kept, jobs):
    """CPU time (ms) and file system calls of the bridge per isolated job
    with that many jobs kept in recovery, each job dropped after the last
    one's result: the CPU time over jobs run untraced, the calls (strace -c,
    which slows every call) over as many again."""
    work = a.memory_work / f"kept-{label}-{kept}"
    fresh_folder(work)
    sim = Sim(a.sim, work, ZERO_TIME)
    bridge = Bridge(exe, work, sim.tcp_port, **DEFAULTS)
    fill_recovery(bridge.store / "recovery", kept, True)
    bridge.start()
    calls = None
    tracer = None
    counter = [0]

    def run_jobs(count):
        for _ in range(count):
            name = f"K{counter[0]:04d}"
            counter[0] += 1
            drop_job(bridge.store, name, job_text(name, 3))
            if not wait_for(lambda: (bridge.store / "output" / (name + ".out")).exists(), 120, 0.01):
                raise RuntimeError(f"kept {kept}: no result for {name}")

    try:
        wait_for(lambda: (bridge.store / "recovery").is_dir(), 10)
        time.sleep(3)
        run_jobs(1)  # what the first pass after start-up reads is not a job's
        time.sleep(1)
        before = cpu_ns(bridge.proc.pid)
        run_jobs(jobs)
        cpu_ms = (cpu_ns(bridge.proc.pid) - before) / 1e6 / jobs
        if a.strace:
            summary = work / "strace.txt"
            tracer = subprocess.Popen(["strace", "-f", "-c", "-o", str(summary), "-p", str(bridge.proc.pid)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            run_jobs(jobs)
            tracer.send_signal(2)
            tracer.wait(30)
            tracer = None
            calls = strace_calls(summary) / jobs
    finally:
        if tracer:
            tracer.kill()
        bridge.stop()
        sim.stop()
    shutil.rmtree(work, ignore_errors=True)
    return cpu_ms, calls


def store_scan(bench, folder):
    """The tray's scan of kept jobs of one name: ms and file calls per job.
    Its store lies in folder (the benchmark's temporary folder)."""
    env = dict(os.environ, TMPDIR=str(folder))
    out = subprocess.run([str(bench), "--benchmark_filter=BM_UnfinishedScanOfOneName", "--benchmark_format=json"],
                         capture_output=True, text=True, timeout=3600, env=env)
    rows = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        jobs = int(b["name"].split("/")[1])
        rows[jobs] = (b["real_time"] / jobs, b.get("calls_per_job", float("nan")))  # ms (kMillisecond)
    return rows


class FuseMount:
    """A bindfs mount of a memory folder: a file system without change
    notifications, as a network share is to the bridge."""

    def __init__(self, backing, mount):
        self.mount = mount
        fresh_folder(backing)
        fresh_folder(mount)
        subprocess.run(["bindfs", "--no-allow-other", str(backing), str(mount)], check=True, timeout=30)

    def close(self):
        subprocess.run(["fusermount", "-u", str(self.mount)], timeout=30)


def fuse_available():
    return os.path.exists("/dev/fuse") and shutil.which("bindfs") and shutil.which("fusermount")


def fuse_polled(a, exe, label, files, jobs, kept=0):
    """On a FUSE mount holding the whole store: the idle bridge's share of a
    core with that many other files in its input folder and jobs kept in
    recovery, and the longest time from a job's drop to its result."""
    work = a.memory_work / f"fuse-{label}-{files}-{kept}"
    fresh_folder(work)
    mount = FuseMount(a.memory_work / f"fuse-{label}-{files}-{kept}-backing", work / "store")
    try:
        sim = Sim(a.sim, work, ZERO_TIME)
        bridge = Bridge(exe, work, sim.tcp_port, **DEFAULTS)
        for i in range(files):
            (bridge.store / "input" / f"R{i:05d}.txt").write_bytes(b"0\r\n")
        fill_recovery(bridge.store / "recovery", kept, True)
        bridge.start()
        try:
            time.sleep(8)
            if bridge.proc.poll() is not None:
                raise RuntimeError(f"fuse {label}: the bridge ended: " + (work / "bridge.out").read_text())
            before = cpu_ns(bridge.proc.pid)
            start = time.monotonic()
            time.sleep(a.idle_seconds)
            share = (cpu_ns(bridge.proc.pid) - before) / 1e9 / (time.monotonic() - start) * 100
            longest = 0.0
            for j in range(jobs):
                name = f"F{j:04d}"
                dropped = time.monotonic()
                drop_job(bridge.store, name, job_text(name, 3))
                if not wait_for(lambda: (bridge.store / "output" / (name + ".out")).exists(), 300, 0.01):
                    raise RuntimeError(f"fuse {label}: no result for job {j}")
                longest = max(longest, time.monotonic() - dropped)
                time.sleep(4)  # the folder idle again between drops
        finally:
            bridge.stop()
            sim.stop()
    finally:
        mount.close()
    shutil.rmtree(work, ignore_errors=True)
    return share, longest


MISSED = []


def mark(ok, what):
    if ok is None:
        return "(no goal)"
    if not ok:
        MISSED.append(what)
    return "ok" if ok else "MISSED"


def load():
    one, five, fifteen = os.getloadavg()
    return f"load {one:.2f} {five:.2f} {fifteen:.2f} on {os.cpu_count()} cores"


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
    ap.add_argument("--kept", default="0,1000,3000")
    ap.add_argument("--kept-jobs", type=int, default=30)
    ap.add_argument("--before", type=lambda p: Path(p).resolve(), help="the program of the commit compared with")
    ap.add_argument("--bench", type=lambda p: Path(p).resolve(), help="zlv_bench")
    ap.add_argument("--bench-before", type=lambda p: Path(p).resolve(), help="zlv_bench of the commit compared with")
    ap.add_argument("--memory", default="/dev/shm", help="a memory file system for the disk-bound figures")
    ap.add_argument("--fuse-files", type=int, default=10000)
    ap.add_argument("--fuse-kept", default="0,1000,3000", help="jobs kept in recovery on the polled store")
    a = ap.parse_args()
    fresh_folder(a.work)
    memory = Path(a.memory)
    a.memory_work = (memory / f"zlv-bench-scale-{os.getpid()}") if memory.is_dir() else a.work / "memory"
    fresh_folder(a.memory_work)
    a.strace = shutil.which("strace") is not None
    programs = [("after", a.zelvane)] + ([("before", a.before)] if a.before else [])
    try:
        run(a, programs)
    finally:
        shutil.rmtree(a.memory_work, ignore_errors=True)
    print(load())
    if MISSED:
        print("MISSED: " + "; ".join(MISSED))
    return 0


def run(a, programs):
    print(f"scaling benchmark: default stability settings, zero-time register; {load()}")
    on_memory = str(a.memory_work).startswith(str(Path(a.memory)))
    print(f"backlogs, files dropped at once, on {'a memory file system' if on_memory else 'disk'} "
          f"({a.memory_work.parent})")
    print(f"  {'files':>6} {'first result':>13} {'jobs/s':>8} {'per job, first tenth':>21} {'last tenth':>11} "
          f"{'bridge CPU per job':>19}   (no goal for each row alone)")
    rows = []
    saved = a.work
    a.work = a.memory_work
    for n in (int(x) for x in a.sizes.split(",") if x):
        r = backlog(a, n)
        rows.append(r)
        shutil.rmtree(a.memory_work / f"backlog-{n}", ignore_errors=True)
        if n > 1:
            print(f"  {n:>6} {r['first_s']:>11.2f} s {r['jobs_per_s']:>8.1f} {r['first_tenth_ms']:>18.1f} ms "
                  f"{r['last_tenth_ms']:>8.1f} ms {r['cpu_ms']:>16.2f} ms", flush=True)
        else:
            print(f"  {n:>6} {r['first_s']:>11.2f} s {'-':>8} {'-':>21} {'-':>11} {r['cpu_ms']:>16.2f} ms", flush=True)
    a.work = saved
    per_job = [t for r in rows if r["n"] >= 100 for t in (r["first_tenth_ms"], r["last_tenth_ms"])]
    if len(per_job) >= 2:
        ratio = max(per_job) / min(per_job)
        print(f"  per-job time (first and last tenths), largest over smallest from 100 files up: "
              f"{ratio:.2f} (goal <= 2) {mark(ratio <= 2, 'backlog per-job time')}")
    cpu = [r["cpu_ms"] for r in rows if r["n"] >= 100]
    if len(cpu) >= 2:
        ratio = max(cpu) / min(cpu)
        print(f"  bridge CPU per job, largest over smallest from 100 files up: {ratio:.2f} (goal <= 1.5) "
              f"{mark(ratio <= 1.5, 'backlog CPU per job')}")
    print("  (the first result counts from the first file dropped; "
          + ", ".join(f"{r['n']} files took {r['drop_s']:.2f} s to drop" for r in rows if r["n"] >= 1000) + ")")

    idle = [x for x in a.idle.split(",") if x]
    if idle:
        print(f"idle headless bridge, CPU over {a.idle_seconds:g} s after start-up "
              f"(goal: within 0.1 % of a core and twice the empty folders' figure); {load()}")
        empty = idle_cpu(a, "empty", 0)
        print(f"  {'empty folders':<40} {empty:>7.3f} %  {mark(empty <= 0.1, 'idle, empty folders')}", flush=True)
    labels = {"files": "files not matching the mask", "records": "jobs in recovery with records",
              "payloads": "jobs in recovery, records rebuilt"}
    for item in idle:
        kind, count = item.split(":")
        share = idle_cpu(a, kind, int(count))
        ok = share <= 0.1 and share <= 2 * max(empty, 0.001)
        print(f"  {int(count):>6} {labels[kind]:<33} {share:>7.3f} %  {mark(ok, 'idle ' + item)}", flush=True)

    sizes = [int(x) for x in a.lines.split(",") if x]
    if sizes:
        print(f"bridge CPU per job line (goal: largest over smallest <= 1.5); {load()}")
        per_line = {}
        for lines in sizes:
            per_line[lines], jobs = per_line_cpu(a, lines, max(sizes))
            print(f"  {lines:>6} lines x {jobs:>3} jobs {per_line[lines]:>10.1f} us per line", flush=True)
        ratio = max(per_line.values()) / min(per_line.values())
        print(f"  largest over smallest: {ratio:.2f} {mark(ratio <= 1.5, 'per-line cost')}")

    kept = [int(x) for x in a.kept.split(",") if x]
    if kept:
        print(f"an isolated job with jobs kept in recovery, {a.kept_jobs} jobs, on a memory file system "
              f"(goal: CPU within 1.5 times and file calls within 1.1 times the figure with none); {load()}")
        if not a.strace:
            print("  (strace is not installed: no file calls counted)")
        for label, exe in programs:
            base = None
            for k in kept:
                cpu_ms, calls = kept_jobs(a, exe, label, k, a.kept_jobs)
                if base is None:
                    base = (cpu_ms, calls)
                    cpu_mark = calls_mark = "(the base)"
                else:
                    cpu_mark = mark(cpu_ms <= 1.5 * base[0], f"{label}: CPU per job, {k} kept")
                    calls_mark = (mark(calls <= 1.1 * base[1], f"{label}: file calls per job, {k} kept")
                                  if calls is not None and base[1] is not None else "")
                calls_text = f"{calls:>9.0f} file calls {calls_mark}" if calls is not None else ""
                print(f"  {label:<6} {k:>5} kept {cpu_ms:>8.2f} ms CPU per job {cpu_mark:<10} {calls_text}",
                      flush=True)

    benches = [(label, b) for label, b in (("after", a.bench), ("before", a.bench_before)) if b]
    if benches:
        print(f"the tray's scan of kept jobs sharing one input name, in {a.memory_work.parent} (goal: per job at "
              f"3,000 within 1.5 times the figure at 1,000); {load()}")
        for label, bench in benches:
            rows = store_scan(bench, a.memory_work)
            for jobs in sorted(rows):
                ms, calls = rows[jobs]
                print(f"  {label:<6} {jobs:>5} jobs {ms * 1000:>10.1f} us per job {calls:>8.1f} file calls per job",
                      flush=True)
            if 1000 in rows and 3000 in rows:
                ratio = rows[3000][0] / rows[1000][0]
                print(f"  {label:<6} 3,000 over 1,000: {ratio:.2f} {mark(ratio <= 1.5, label + ': scan of one name')}")

    fuse_kept = [int(x) for x in a.fuse_kept.split(",") if x]
    if not fuse_kept and a.fuse_files <= 0:
        return
    if not fuse_available():
        print("a polled store (FUSE): FUSE is not available here (/dev/fuse, bindfs and fusermount are needed): "
              "not measured")
        return
    if fuse_kept:
        full_look = "lies outside" if 8 + a.idle_seconds < 180 else "falls inside"
        print(f"a polled store: the whole store on FUSE (bindfs, no change notifications), jobs kept in recovery, "
              f"idle over {a.idle_seconds:g} s after 8 s (goal: within 1.5 times the figure with none; the full "
              f"look every 3 minutes {full_look} the window); {load()}")
        for label, exe in programs:
            base = None
            for k in fuse_kept:
                try:
                    share, _ = fuse_polled(a, exe, label, 0, 0, k)
                except (OSError, subprocess.SubprocessError) as e:
                    print(f"  {label}: the FUSE mount could not be used: {e}")
                    break
                if base is None:
                    base = share
                    verdict = "(the base)"
                else:
                    verdict = mark(share <= 1.5 * max(base, 0.001), f"{label}: idle on FUSE, {k} kept")
                print(f"  {label:<6} {k:>5} kept   idle {share:>7.3f} % {verdict}   ({load()})", flush=True)
    if a.fuse_files <= 0:
        return
    print(f"a polled store and input folder: FUSE (bindfs), {a.fuse_files} other files, idle over "
          f"{a.idle_seconds:g} s (goal <= 0.1 %), then 5 jobs dropped one by one (goal: each within one poll "
          f"interval plus the stability checks, 0.5 s + 3 x 0.5 s); {load()}")
    goal_s = 2.0
    for label, exe in programs:
        try:
            share, longest = fuse_polled(a, exe, label, a.fuse_files, 5)
        except (OSError, subprocess.SubprocessError) as e:
            print(f"  {label}: the FUSE mount could not be used: {e}")
            continue
        print(f"  {label:<6} idle {share:>7.3f} % {mark(share <= 0.1, label + ': idle on FUSE'):<8} "
              f"longest drop to result {longest:>5.2f} s {mark(longest <= goal_s, label + ': job on FUSE')}   "
              f"({load()})", flush=True)


if __name__ == "__main__":
    sys.exit(main())
