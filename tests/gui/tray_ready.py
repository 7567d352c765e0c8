#!/usr/bin/env python3
"""How long the tray application takes to be ready with jobs waiting in
recovery (under Wine): from its launch to the moment its main window is
shown and its UI thread answers a message (the driver's SendMessage returns
only then). Not a test: it prints the figures.

  tray_ready.py --exe Zelvane.exe --sim zelvane-sim --prefix <wine prefix>
                --driver zelvane-gui-driver.exe --work <folder> [--jobs 0,100,1000]"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from wine_desktop import Simulator, private_prefix  # noqa: E402


def waiting_jobs(recovery, count):
    for i in range(count):
        job = recovery / f"job-{1700000000000 + i}-1"
        job.mkdir(parents=True)
        payload = job / f"W{i:05d}.inp"
        payload.write_bytes(b"S,1,______,_,__;Bread;1.00;1\r\nT,1,______,_,__;0;1.00\r\n")
        (job / "job.meta").write_text(
            f"version=2\njobId={job.name}\noriginalInputName={payload.name}\n"
            "reasonCode=ambiguous_post_mutation\nlifecycleState=unverified\ncurrentStage=interrupted\n")


def time_to_ready(args, jobs, sim_port):
    root = pathlib.Path(args.work).resolve() / f"jobs-{jobs}"
    shutil.rmtree(root, ignore_errors=True)
    root.mkdir(parents=True)
    prefix, env = private_prefix(args.prefix, root)
    work = root / "app"
    (work / "in").mkdir(parents=True)
    shutil.copy(args.exe, work / "Zelvane.exe")
    waiting_jobs(work / "recovery", jobs)
    ini = ("[Bridge]\r\ninputFolder=in\r\noutputFolder=out\r\nlogFolder=logs\r\n"
           "[DATECS]\r\nconnectionType=TCP\r\ntcpHost=127.0.0.1\r\ntcpPort=%d\r\n"
           "[Application]\r\nstartProcessingOnLaunch=false\r\nstartMinimizedToTray=false\r\n"
           "runAtWindowsStartup=false\r\n" % sim_port)
    (work / "Zelvane.ini").write_bytes(ini.encode())

    def drive(*what, timeout=600):
        r = subprocess.run(["wine", args.driver, *what], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        return r.returncode == 0

    drive("sleep", "0")  # the prefix's own start-up is not the application's
    start = time.monotonic()
    app = subprocess.Popen(["wine", "Zelvane.exe"], cwd=work, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        shown = drive("wait-window", str(int(args.limit * 1000)), timeout=args.limit + 30)
        answered = shown and drive("send", "0", "0", "0", timeout=args.limit + 30)  # WM_NULL
        ready = time.monotonic() - start if answered else None
    finally:
        drive("close", timeout=30)
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            app.kill()
        subprocess.run(["wineserver", "-k"], env=env)
    return ready


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--jobs", default="0,100,1000")
    ap.add_argument("--limit", type=float, default=120.0)
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: run under xvfb-run")
        return 1
    os.makedirs(args.work, exist_ok=True)
    sim = Simulator(args.sim, os.path.join(args.work, "sim.out"))
    port = sim.port
    try:
        print("tray application: time from launch to a shown main window that answers (Wine)")
        for jobs in (int(x) for x in args.jobs.split(",") if x):
            t = time_to_ready(args, jobs, port)
            print(f"  {jobs:>5} jobs in recovery: " + (f"{t:.2f} s" if t is not None else f"not within {args.limit:.0f} s"),
                  flush=True)
    finally:
        sim.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
