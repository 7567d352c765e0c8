#!/usr/bin/env python3
"""What the bridge itself costs: 10-line receipts, one at a time, through the
headless program against zelvane-sim pacing its bytes at 115200 baud. For
each job the window runs from the moment the bridge found the file stable
(its exclusive open of the file right before the claim moved it, seen by
inotify) to the moment its result file appears; the register's processing
time and the line time of every byte (from the simulator's own figures) are
taken off to give the bridge's own time, and the window over them gives the
ratio (target: at most 1.05). A second run with the folders in the memory
folder (--memory, a folder on a memory file system; by default the temporary
folder, TMPDIR) shows the bridge's time without the disk's flushes, and a
third under strace counts the fsyncs per job and the time spent in them. The
simulator's journal is kept in the memory folder. Each figure names the file
system it was taken on.

With --serial the register is on the simulator's pseudo-terminal at the same
baud rate (the bridge opens the port for every job) instead of TCP.

  bridge_bench.py <zelvane> <zelvane-sim> <work folder> [--jobs N] [--memory DIR] [--serial]"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fs_watch import FolderWatch, stable_and_result_times  # noqa: E402
from stress_lib import Bridge, Sim, arguments, drop_job, fresh_folder, job_text, wait_for  # noqa: E402

BAUD = 115200
BYTE_US = 1e7 / BAUD
# A register's own processing times, milliseconds per command.
DURATIONS = {90: 5, 255: 5, 48: 60, 49: 40, 53: 40, 56: 250}


def run_jobs(a, work, count, traced=None):
    """count + 1 jobs (the first warms up); per counted job (window ms,
    processing ms, line ms, drop wall time, result wall time)."""
    fresh_folder(work)
    extra = ["--baud", str(BAUD), "--read-ms", "5", "--print-ms", "40"]
    for cmd, ms in DURATIONS.items():
        extra += ["--duration", f"{cmd}={ms}"]
    # The simulator writes its journal for every frame; kept off the disk
    # under test, a slow write of its own is not taken for the bridge's time.
    memory = a.memory_folder
    memory.mkdir(parents=True, exist_ok=True)
    journal = memory / f"journal-{work.name}.log"
    if a.serial:
        extra += ["--pty"]
    sim = Sim(a.sim, work, extra, journal)
    bridge = Bridge(a.zelvane, work, sim.tcp_port)
    if a.serial:
        # The simulator's pseudo-terminal as the register's serial port COM9
        # (natively a COM name maps to the path ZELVANE_COM9 gives): the
        # bridge opens it for every job.
        os.environ["ZELVANE_COM9"] = re.search(r"^pty (\S+)$", (work / "sim.out").read_text(), re.M).group(1)
        text = bridge.settings.read_text().replace("connectionType=TCP",
                                                   f"connectionType=COM\ncomPort=COM9\nbaudRate={BAUD}")
        bridge.settings.write_text(text)
    if traced:
        bridge.prefix = ["strace", "-f", "-qq", "-ttt", "-T", "-e", "trace=fsync,fdatasync,syncfs,sync", "-o", str(traced)]
    store = bridge.store
    watch = FolderWatch([store / "input", store / "output"])
    bridge.start()
    rows = []
    try:
        for i in range(count + 1):
            name = f"B{i:04d}"
            sim.control("clear-stats")
            dropped = time.time()
            drop_job(store, name, job_text(name, 10))
            out = store / "output" / (name + ".out")
            if not wait_for(out.exists, 60, 0.0005):
                raise RuntimeError(f"no result file for {name}")
            wait_for(lambda: stable_and_result_times(watch.snapshot(), store / "input", store / "output",
                                                     name)[1] is not None, 5, 0.001)
            stable_ns, result_ns = stable_and_result_times(watch.snapshot(), store / "input", store / "output", name)
            wait_for(lambda: not (store / "input" / (name + ".inp")).exists(), 30, 0.005)
            st = dict(l.split("=", 1) for l in sim.control("stats"))
            line_ms = (int(st["bytes-in"]) + int(st["bytes-out"]) - int(st["syn-bytes"])) * BYTE_US / 1000
            proc_ms = int(st["processing-ms"])
            if i > 0 and stable_ns is not None and result_ns is not None:
                rows.append(((result_ns - stable_ns) / 1e6, proc_ms, line_ms, dropped, time.time()))
            time.sleep(0.05)
    finally:
        if traced and bridge.proc is not None:
            # strace passes no signal on: stop the bridge itself.
            try:
                child = open(f"/proc/{bridge.proc.pid}/task/{bridge.proc.pid}/children").read().split()
                for pid in child:
                    os.kill(int(pid), signal.SIGINT)
            except OSError:
                pass
            bridge.proc.wait(60)
            bridge.proc = None
        bridge.stop()
        sim.stop()
        watch.close()
        journal.unlink(missing_ok=True)
    return rows


def file_system(folder):
    """The kind of file system the folder lies on (df's type), or "unknown"."""
    try:
        out = subprocess.run(["df", "--output=fstype", str(folder)], capture_output=True, text=True, timeout=30)
        lines = out.stdout.split()
        return lines[-1] if out.returncode == 0 and len(lines) >= 2 else "unknown"
    except (OSError, subprocess.SubprocessError):
        return "unknown"


def main():
    ap = arguments("zelvane", "jobs", 20)
    ap.add_argument("--memory", type=lambda p: Path(p).resolve(), default=Path(tempfile.gettempdir()),
                    help="a folder on a memory file system (default: the temporary folder)")
    ap.add_argument("--serial", action="store_true", help="the register on a serial line (a pty) instead of TCP")
    a = ap.parse_args()
    a.memory_folder = a.memory / f"zelvane-bridge-bench-{os.getpid()}"
    try:
        return bench(a)
    finally:
        shutil.rmtree(a.memory_folder, ignore_errors=True)


def bench(a):
    fresh_folder(a.work)
    rows = run_jobs(a, a.work / "timed", a.jobs)
    overhead = [w - p - l for w, p, l, _, _ in rows]
    ratio = [w / (p + l) for w, p, l, _, _ in rows]
    w, p, l = (statistics.median(c) for c in list(zip(*rows))[:3])
    print(f"bridge benchmark: {len(rows)} receipts of 10 lines at {BAUD} baud "
          f"({'serial line' if a.serial else 'TCP'}), fsyncs on, from \"stable\"; "
          f"folders in {a.work} ({file_system(a.work)}); load {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"  per job (median): window {w:.1f} ms = register processing {p:.0f} ms + line {l:.1f} ms "
          f"+ bridge {statistics.median(overhead):.1f} ms")
    print(f"  bridge time per job from stable: median {statistics.median(overhead):.1f} ms, "
          f"min {min(overhead):.1f}, max {max(overhead):.1f} (target <= 10)")
    print(f"  wall time / (register processing + line time): median {statistics.median(ratio):.3f}, "
          f"min {min(ratio):.3f}, max {max(ratio):.3f} (target <= 1.05)")
    # The same jobs with the folders in memory: what is left is the program's
    # own time (and the scheduler's), without the disk's flushes, which on a
    # shared machine depend on everybody else's writes.
    memory = a.memory_folder
    in_memory = [w - p - l for w, p, l, _, _ in run_jobs(a, memory / "folders", a.jobs)]
    shutil.rmtree(memory / "folders", ignore_errors=True)
    print(f"  the same with the folders in {a.memory} ({file_system(a.memory)}; flushes free on tmpfs): "
          f"median {statistics.median(in_memory):.1f} ms, min {min(in_memory):.1f}, max {max(in_memory):.1f}")
    if shutil.which("strace"):
        trace = a.work / "fsyncs.strace"
        traced = run_jobs(a, a.work / "traced", min(a.jobs, 10), trace)
        calls = []  # (wall time, seconds spent in the call)
        for line in open(trace):
            if re.search(r"\b(fsync|fdatasync|syncfs|sync)\(", line):
                spent = re.search(r"<([\d.]+)>\s*$", line)
                calls.append((float(line.split()[1]), float(spent.group(1)) if spent else 0.0))
        per_job = [sum(1 for t, _ in calls if d <= t <= r) for _, _, _, d, r in traced]
        spent_ms = [sum(x for t, x in calls if d <= t <= r) * 1000 for _, _, _, d, r in traced]
        print(f"  fsyncs per job: median {statistics.median(per_job):.0f} (min {min(per_job)}, max {max(per_job)}; "
              f"strace over {len(per_job)} jobs)")
        # What the disk costs, apart from the program: on a shared machine
        # the other writers' journal traffic makes each flush slower.
        print(f"  time in those fsyncs per job: median {statistics.median(spent_ms):.1f} ms "
              f"(min {min(spent_ms):.1f}, max {max(spent_ms):.1f}; the last one, the output folder's, "
              f"comes after the result file)")
    else:
        print("  fsyncs per job: strace not installed, not counted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
