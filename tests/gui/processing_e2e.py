#!/usr/bin/env python3
"""The tray application end to end under Wine: Zelvane.exe started without
arguments, TCP to the native zelvane-sim, processing started at launch.

1. A healthy register: the start admission arms the bridge, a job dropped
   into the input folder is printed (the simulator's journal) and answered
   with its result file; a screenshot shows the window while it runs.
2. A register with a Z report due: the admission refuses with
   "z_report_required"; a screenshot shows the refusal.

Each run has its own copy of the Wine prefix (the single-instance mutex
and the Run key stay private), its own Xvfb display and its own folders.
Screenshots land in the work folder (running.png, refusal.png).

    processing_e2e.py --exe Zelvane.exe --sim zelvane-sim --prefix <prefix> --work <dir> --source <repo>
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

from gui_rig import Shot
from wine_desktop import copy_prefix


def fail(message, work=None):
    print("FAIL: " + message, file=sys.stderr)
    if work:
        for name in ("shop/logs/zelvane_app.log", "journal.log", "sim.out", "wine.err"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print("--- " + name, file=sys.stderr)
                    print("".join(f.readlines()[-60:]), file=sys.stderr)
    sys.exit(1)


def wait_for(predicate, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def free_display():
    for n in range(200, 400):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise RuntimeError("no free X display")


def win_path(path):
    return "Z:" + path.replace("/", "\\")


class Run:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.procs = []
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.prefix = os.path.join(self.work, "prefix")
        # Not cp -a: the device link tests add and remove the COM17 link in
        # the build's prefix meanwhile, and a file gone mid-copy failed it.
        copy_prefix(args.prefix, self.prefix)
        self.display = free_display()
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY=":%d" % self.display)
        xvfb = subprocess.Popen(["Xvfb", ":%d" % self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        if not wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % self.display), 20):
            fail("Xvfb did not start", self.work)
        self.app_dir = os.path.join(self.work, "app")
        os.makedirs(self.app_dir)
        shutil.copy(args.exe, os.path.join(self.app_dir, "Zelvane.exe"))
        self.shop = os.path.join(self.work, "shop")
        for folder in ("in", "out", "error", "logs", "archive"):
            os.makedirs(os.path.join(self.shop, folder))
        self.app_log = os.path.join(self.shop, "logs", "zelvane_app.log")
        self.journal = os.path.join(self.work, "journal.log")
        self.app = None
        self.sim = None

    def start_sim(self, extra=()):
        out = open(os.path.join(self.work, "sim.out"), "w")
        self.sim = subprocess.Popen([self.args.sim, "--tcp-port", "0", "--control-port", "0", "--journal",
                                     self.journal, "--print-ms", "20", "--report-ms", "50"] + list(extra),
                                    stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(self.sim)
        sim_out = os.path.join(self.work, "sim.out")
        if not wait_for(lambda: re.search(r"^ready", open(sim_out).read(), re.M), 20):
            fail("zelvane-sim did not start", self.work)
        text = open(sim_out).read()
        self.tcp_port = int(re.search(r"^tcp 127\.0\.0\.1:(\d+)$", text, re.M).group(1))
        self.control_port = int(re.search(r"^control 127\.0\.0\.1:(\d+)$", text, re.M).group(1))

    def control(self, line):
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=10) as s:
            f = s.makefile("rw", newline="\n")
            f.readline()
            f.write(line + "\n")
            f.flush()
            answer = f.readline().strip()
        return answer

    def write_settings(self):
        shop = self.shop
        ini = "\r\n".join([
            "[Bridge]",
            "inputFolder=" + win_path(os.path.join(shop, "in")),
            "inputMask=*.inp",
            "outputFolder=" + win_path(os.path.join(shop, "out")),
            "errorFolder=" + win_path(os.path.join(shop, "error")),
            "logFolder=" + win_path(os.path.join(shop, "logs")),
            "archiveFolder=" + win_path(os.path.join(shop, "archive")),
            "pollIntervalMs=200",
            "stableFileChecks=2",
            "stableFileDelayMs=100",
            "successInputAction=Delete",
            "",
            "[DATECS]",
            "connectionType=TCP",
            "tcpHost=127.0.0.1",
            "tcpPort=%d" % self.tcp_port,
            "datecsOperatorNumber=1",
            "datecsOperatorPassword=9517",
            "",
            "[Application]",
            "uiLanguage=en",
            "logMode=Normal",
            "startProcessingOnLaunch=true",
            "startMinimizedToTray=false",
            "minimizeToTray=false",
            "runAtWindowsStartup=false",
            "",
        ])
        with open(os.path.join(self.app_dir, "Zelvane.ini"), "w", newline="") as f:
            f.write(ini)

    def start_app(self):
        err = open(os.path.join(self.work, "wine.err"), "a")
        self.app = subprocess.Popen(["wine", os.path.join(self.app_dir, "Zelvane.exe")], env=self.env,
                                    cwd=self.app_dir, stdout=err, stderr=err)
        self.procs.append(self.app)

    def log_text(self):
        try:
            with open(self.app_log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def journal_count(self, kind):
        try:
            with open(self.journal, errors="replace") as f:
                return sum(1 for line in f if line.split()[2:3] == [kind])
        except OSError:
            return 0

    def screenshot(self, name):
        path = os.path.join(self.work, name)
        subprocess.run(["import", "-display", ":%d" % self.display, "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(path) or os.path.getsize(path) < 1000:
            fail("no screenshot " + name, self.work)
        return path

    def settled_screenshot(self, name, seconds=10):
        """A screenshot once the screen no longer changes (the window has
        painted what the log already says), or the last after `seconds`."""
        end = time.time() + seconds
        previous = None
        while True:
            path = self.screenshot(name)
            data = Shot(path).data  # the pixels: the file holds its creation time too
            if data == previous or time.time() > end:
                return path
            previous = data
            time.sleep(0.3)

    def stop_app(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False)
        if self.app is not None:
            try:
                self.app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.app.kill()
            self.app = None

    def close(self):
        self.stop_app()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.prefix, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    if not os.path.exists(args.sim):
        fail("zelvane-sim not found at %s (build the native tree first)" % args.sim)

    run = Run(args)
    try:
        run.start_sim()
        run.write_settings()

        # 1. Healthy register: armed at launch, one job printed.
        run.start_app()
        if not wait_for(lambda: "bridge armed after device admission" in run.log_text(), 120):
            fail("processing did not start at launch", run.work)
        # The success line is written just after the armed line: wait for it too.
        if not wait_for(lambda: "start admission succeeded" in run.log_text(), 30):
            fail("no admission success line", run.work)
        job = os.path.join(args.source, "examples", "cash_sale_units.inp")
        shutil.copy(job, os.path.join(run.shop, "in", "cash_sale_units.inp"))
        result = os.path.join(run.shop, "out", "cash_sale_units.out")
        if not wait_for(lambda: os.path.exists(result), 120):
            fail("no result file", run.work)
        if not wait_for(lambda: not os.path.exists(os.path.join(run.shop, "in", "cash_sale_units.inp")), 60):
            fail("the input file was not disposed of", run.work)
        if run.journal_count("receipt-close") != 1:
            fail("expected one closed receipt in the journal, got %d" % run.journal_count("receipt-close"), run.work)
        run.settled_screenshot("running.png")
        run.stop_app()

        # 2. Z report due: the admission refuses and says why.
        answer = run.control("set shift-opened-at 2000-01-01T00:00:00")
        if "OK" not in answer:
            fail("simulator control refused: " + answer, run.work)
        before = run.log_text().count("start admission failed: z_report_required")
        run.start_app()
        if not wait_for(lambda: run.log_text().count("start admission failed: z_report_required") > before, 120):
            fail("the Z report due was not reported", run.work)
        if run.journal_count("receipt-open") != 1:
            fail("a receipt was opened while a Z report was due", run.work)
        run.settled_screenshot("refusal.png")
        print("ok: armed at launch, one receipt printed and answered; Z report due refused")
    finally:
        run.close()


if __name__ == "__main__":
    main()
