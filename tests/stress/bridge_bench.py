#!/usr/bin/env python3
"""What the bridge itself costs: 10-line receipts, one at a time, through the
headless program against zelvane-sim pacing its bytes at 115200 baud. For
each job the window runs from the moment the bridge found the file stable
and claimed it (the time in its job id) to the moment its result file
appears; the register's processing time and the line time of every byte
(from the simulator's own figures) are taken off to give the overhead, and
the window over them gives the ratio (target: at most 1.05).

  bridge_bench.py <zelvane> <zelvane-sim> <work folder> [--jobs N]"""

import re
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import Bridge, Sim, arguments, drop_job, fresh_folder, job_text, wait_for  # noqa: E402

BAUD = 115200
BYTE_US = 1e7 / BAUD
# A register's own processing times, milliseconds per command.
DURATIONS = {90: 5, 255: 5, 48: 60, 49: 40, 53: 40, 56: 250}


def main():
    a = arguments("zelvane", "jobs", 20).parse_args()
    fresh_folder(a.work)
    extra = ["--baud", str(BAUD), "--read-ms", "5", "--print-ms", "40"]
    for cmd, ms in DURATIONS.items():
        extra += ["--duration", f"{cmd}={ms}"]
    sim = Sim(a.sim, a.work, extra)
    bridge = Bridge(a.zelvane, a.work, sim.tcp_port)
    store = bridge.store
    app_log = store / "logs" / "zelvane_app.log"
    bridge.start()
    rows = []
    try:
        for i in range(a.jobs + 1):  # the first one warms up and is not counted
            name = f"B{i:04d}"
            sim.control("clear-stats")
            drop_job(store, name, job_text(name, 10))
            out = store / "output" / (name + ".out")
            if not wait_for(out.exists, 60, 0.0005):
                raise RuntimeError(f"no result file for {name}")
            seen_ns = time.time_ns()
            wait_for(lambda: not (store / "input" / (name + ".inp")).exists() and app_log.exists() and
                     f"originalInputName={name}.inp" in app_log.read_text(errors="replace"), 30, 0.005)
            text = app_log.read_text(errors="replace")
            block = text[:text.index(f"originalInputName={name}.inp")]
            claim_ms = int(re.findall(r"jobId=job-(\d+)-\d+", block)[-1])
            st = dict(l.split("=", 1) for l in sim.control("stats"))
            line_ms = (int(st["bytes-in"]) + int(st["bytes-out"]) - int(st["syn-bytes"])) * BYTE_US / 1000
            proc_ms = int(st["processing-ms"])
            window_ms = seen_ns / 1e6 - claim_ms
            if i > 0:
                rows.append((window_ms, proc_ms, line_ms))
            time.sleep(0.05)
    finally:
        bridge.stop()
        sim.stop()
    overhead = [w - p - l for w, p, l in rows]
    ratio = [w / (p + l) for w, p, l in rows]
    w, p, l = (statistics.median(c) for c in zip(*rows))
    print(f"bridge benchmark: {len(rows)} receipts of 10 lines at {BAUD} baud, fsyncs on")
    print(f"  per job (median): window {w:.1f} ms = register processing {p:.0f} ms + line {l:.1f} ms "
          f"+ bridge {statistics.median(overhead):.1f} ms")
    print(f"  bridge overhead per job: median {statistics.median(overhead):.1f} ms, "
          f"min {min(overhead):.1f}, max {max(overhead):.1f}")
    print(f"  wall time / (register processing + line time): median {statistics.median(ratio):.3f}, "
          f"min {min(ratio):.3f}, max {max(ratio):.3f} (target <= 1.05)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
