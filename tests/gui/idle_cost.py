#!/usr/bin/env python3
"""The idle cost of the tray application: Zelvane.exe started without
arguments under Wine, processing stopped, hidden in the tray, against the
native simulator over TCP. After its start-up has settled, the CPU time its
process uses over a measuring window (60 s by default) and its resident
memory; and what the start-up itself cost.

    idle_cost.py --exe Zelvane.exe --sim zelvane-sim --prefix <build's Wine prefix> --work DIR [--seconds 60]
                 [--shown-first --driver zelvane-gui-driver.exe] [--jobs N] [--processing] [--headless]

It starts hidden in the tray (startMinimizedToTray); with --shown-first the
window starts shown, paints, and is then closed to the tray (WM_CLOSE
through the GUI driver) before the program settles. --jobs puts that many
jobs waiting for the operator into the job store's recovery area first;
--processing starts processing at launch (the bridge's claim pass then
runs at every poll). --headless runs the headless bridge (--folder-bridge-real)
under Wine on the same folders instead, the reference for the tray with
processing started.

The start-up has settled once, after --settle seconds at least, the process
used less than --settled-below per cent of one core over a --sample-second
window (its CPU is read from /proc every window); the start-up's cost is the
process's CPU time from its start to that moment.

A benchmark, not a test: it prints its figures (and the Wine server's CPU
time over the same window, for reference) and exits 0. Run under xvfb-run
(make idle-cost). Targets: below 0.1 % of one core and 30 MB.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

from tray_ready import waiting_jobs
from wine_desktop import Simulator, private_prefix


def find_pid(name, prefix):
    """The process of this prefix whose command line names `name` (Wine
    gives a Windows program's process its path as the command line)."""
    marker = ("WINEPREFIX=" + str(prefix)).encode()
    for entry in sorted(pathlib.Path("/proc").iterdir(), key=lambda e: e.name):
        if not entry.name.isdigit():
            continue
        try:
            argv = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        first = argv[0].decode(errors="replace").replace("\\", "/").rsplit("/", 1)[-1]
        if first.lower() != name.lower():
            continue
        try:
            if marker in (entry / "environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except OSError:
            continue
    return None


def cpu_seconds(pid):
    """The process's CPU time: its threads' run time to the nanosecond
    (schedstat; an idle process uses less than a clock tick a second), and
    what threads that ended used (utime + stime of the process, in ticks,
    less its live threads' ticks)."""
    ticks = os.sysconf(os.sysconf_names["SC_CLK_TCK"])

    def stat_ticks(path):
        fields = pathlib.Path(path).read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    total_ticks = stat_ticks("/proc/%d/stat" % pid)
    live_ns = 0
    live_ticks = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            live_ns += int(pathlib.Path("/proc/%d/task/%s/schedstat" % (pid, task)).read_text().split()[0])
            live_ticks += stat_ticks("/proc/%d/task/%s/stat" % (pid, task))
        except (OSError, ValueError, IndexError):
            pass
    return live_ns / 1e9 + max(0, total_ticks - live_ticks) / ticks


def memory_mb(pid):
    """VmRSS, RssAnon (the process's own pages) and RssFile (mapped files:
    the program and Wine's libraries, shared with every Wine process)."""
    values = {}
    for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
        key, _, rest = line.partition(":")
        if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
            values[key] = int(rest.split()[0]) / 1024.0
    return values


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--settle", type=float, default=15.0, help="seconds to wait at least before measuring")
    ap.add_argument("--sample", type=float, default=5.0, help="the window of the settling check, seconds")
    ap.add_argument("--settled-below", type=float, default=1.0, help="per cent of one core")
    ap.add_argument("--settle-limit", type=float, default=600.0, help="seconds to wait at most for the start-up")
    ap.add_argument("--headless", action="store_true")
    ap.add_argument("--shown-first", action="store_true")
    ap.add_argument("--driver")
    ap.add_argument("--jobs", type=int, default=0)
    ap.add_argument("--processing", action="store_true")
    args = ap.parse_args()
    if args.shown_first and not args.driver:
        print("--shown-first needs --driver")
        return 1
    if not os.environ.get("DISPLAY"):
        print("no X display: run under xvfb-run")
        return 1

    root = pathlib.Path(args.work).resolve()  # Wine resolves relative paths from its own folder
    shutil.rmtree(root, ignore_errors=True)
    root.mkdir(parents=True)
    prefix, env = private_prefix(args.prefix, root)
    work = root / "app"
    work.mkdir()
    (work / "in").mkdir()
    shutil.copy(args.exe, work / "Zelvane.exe")
    waiting_jobs(work / "recovery", args.jobs)
    sim = Simulator(args.sim, root / "sim.out")
    port = sim.port
    ini = ("[Bridge]\r\ninputFolder=in\r\noutputFolder=out\r\nlogFolder=logs\r\n"
           "[DATECS]\r\nconnectionType=TCP\r\ntcpHost=127.0.0.1\r\ntcpPort=%d\r\n"
           "[Application]\r\nstartProcessingOnLaunch=%s\r\nstartMinimizedToTray=%s\r\n"
           "runAtWindowsStartup=false\r\n" % (port, "true" if args.processing else "false",
                                                 "false" if args.shown_first else "true"))
    (work / "Zelvane.ini").write_bytes(ini.encode())
    command = ["wine", "Zelvane.exe"]
    if args.headless:
        # The folders by their full names: the headless bridge's store lies
        # beside its input folder, as the tray's lies in its program folder.
        z = lambda p: "Z:" + str(p).replace("/", "\\")  # noqa: E731
        ini = ini.replace("inputFolder=in", "inputFolder=" + z(work / "in"))
        ini = ini.replace("outputFolder=out", "outputFolder=" + z(work / "out"))
        ini = ini.replace("logFolder=logs", "logFolder=" + z(work / "logs"))
        (work / "bridge.ini").write_bytes(ini.encode())
        command += ["--folder-bridge-real", "bridge.ini", "--confirm-real-fiscal-receipt",
                    "--i-understand-this-will-print-fiscal-receipt", "--execute-real-action"]
    launched = time.monotonic()
    app = subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pid = None
        end = time.time() + 60
        while pid is None and time.time() < end:
            time.sleep(0.5)
            pid = find_pid("Zelvane.exe", prefix)
        if pid is None:
            print("Zelvane.exe did not start")
            return 1
        if args.shown_first:
            def drive(*what):
                r = subprocess.run(["wine", args.driver, *what], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=90)
                return r.returncode == 0
            if not drive("wait-window", "60000"):
                print("the main window did not show")
                return 1
            # Hidden once it has painted after everything its start queued.
            if not drive("idle", "30000"):
                print("the main window did not paint")
                return 1
            drive("close")  # WM_CLOSE: hidden to the tray
        time.sleep(max(0.0, args.settle - (time.monotonic() - launched)))
        # Settled: the first window of --sample seconds under --settled-below
        # per cent of a core (the process is looked up again each time: Wine's
        # loader starts it anew).
        settled_at = None
        while time.monotonic() - launched < args.settle_limit:
            pid = find_pid("Zelvane.exe", prefix)
            if pid is None or app.poll() is not None:
                print("Zelvane.exe ended while settling")
                return 1
            a0, w0 = cpu_seconds(pid), time.monotonic()
            time.sleep(args.sample)
            if find_pid("Zelvane.exe", prefix) != pid:
                continue
            share = 100.0 * (cpu_seconds(pid) - a0) / (time.monotonic() - w0)
            if share < args.settled_below:
                settled_at = time.monotonic()
                break
        if settled_at is None:
            print("start-up: not settled after %.0f s (no %.0f-s window under %.2f %% of a core); measured anyway" %
                  (args.settle_limit, args.sample, args.settled_below))
        else:
            print("start-up: %.2f s of CPU in the %.0f s from launch until settled (the first %.0f-s window "
                  "under %.2f %% of a core, looked for from %.0f s on)" %
                  (cpu_seconds(pid), settled_at - launched, args.sample, args.settled_below, args.settle))
        server = find_pid("wineserver", prefix)
        c0, s0, t0 = cpu_seconds(pid), (cpu_seconds(server) if server else 0.0), time.monotonic()
        time.sleep(args.seconds)
        c1, s1, t1 = cpu_seconds(pid), (cpu_seconds(server) if server else 0.0), time.monotonic()
        wall = t1 - t0
        if args.headless:
            print("idle window: %.1f s after the start-up settled, headless bridge, %d jobs in recovery; load %s" %
                  (wall, args.jobs, " ".join("%.2f" % x for x in os.getloadavg())))
        else:
            print("idle window: %.1f s after the start-up settled, processing %s, %d jobs in recovery, hidden in the "
                  "tray%s; load %s" % (wall, "started" if args.processing else "stopped", args.jobs,
                                       " after being shown" if args.shown_first else " from the start",
                                       " ".join("%.2f" % x for x in os.getloadavg())))
        print("Zelvane.exe CPU: %.3f s = %.4f %% of one core (target < 0.1 %%)" % (c1 - c0, 100.0 * (c1 - c0) / wall))
        print("Zelvane.exe process %d (%s), CPU since its start %.2f s" %
              (pid, pathlib.Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")[0].decode(errors="replace"), c1))
        mem = memory_mb(pid)
        maps = pathlib.Path("/proc/%d/maps" % pid).read_text(errors="replace")
        libs = [name for name in ("libLLVM", "swrast", "libGL", "d2d1", "dwrite", "wined3d") if name in maps]
        print("loaded in the process: " + (", ".join(libs) or "-"))
        print("Zelvane.exe resident memory: %.1f MB in all; its own (anonymous) pages %.1f MB (target < 30 MB); "
              "mapped files %.1f MB and shared memory %.1f MB (Wine's libraries and fonts)" %
              (mem.get("VmRSS", 0), mem.get("RssAnon", 0), mem.get("RssFile", 0), mem.get("RssShmem", 0)))
        if server:
            print("wineserver CPU over the same window: %.3f s (Wine's own, for reference)" % (s1 - s0))
    finally:
        subprocess.run(["wineserver", "-k"], env=env)
        app.wait(timeout=30)
        sim.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
