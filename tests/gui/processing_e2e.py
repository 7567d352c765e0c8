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
import shutil
import signal
import subprocess
import time

from gui_rig import Shot, fail, read_text, wait_until, windows_path
from wine_desktop import Simulator, copy_prefix, private_display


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
        xvfb, self.display = private_display("1280x1024x24")
        self.procs.append(xvfb)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY=self.display)
        self.app_dir = os.path.join(self.work, "app")
        os.makedirs(self.app_dir)
        shutil.copy(args.exe, os.path.join(self.app_dir, "Zelvane.exe"))
        self.shop = os.path.join(self.work, "shop")
        for folder in ("in", "out", "error", "logs", "archive"):
            os.makedirs(os.path.join(self.shop, folder))
        self.app_log = os.path.join(self.shop, "logs", "zelvane_app.log")
        self.journal = os.path.join(self.work, "journal.log")
        # What a failure prints the end of.
        self.logs = [self.app_log, self.journal, os.path.join(self.work, "sim.out"),
                     os.path.join(self.work, "wine.err")]
        self.app = None
        self.sim = None

    def fail(self, message):
        fail(message, self.logs)

    def start_sim(self):
        try:
            self.sim = Simulator(self.args.sim, os.path.join(self.work, "sim.out"), self.journal, control=True,
                                 extra=["--print-ms", "20", "--report-ms", "50"])
        except RuntimeError:
            self.fail("zelvane-sim did not start")
        self.procs.append(self.sim.proc)
        self.tcp_port = self.sim.port

    def write_settings(self):
        shop = self.shop
        ini = "\r\n".join([
            "[Bridge]",
            "inputFolder=" + windows_path(os.path.join(shop, "in")),
            "inputMask=*.inp",
            "outputFolder=" + windows_path(os.path.join(shop, "out")),
            "errorFolder=" + windows_path(os.path.join(shop, "error")),
            "logFolder=" + windows_path(os.path.join(shop, "logs")),
            "archiveFolder=" + windows_path(os.path.join(shop, "archive")),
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
        return read_text(self.app_log)

    def screenshot(self, name):
        path = os.path.join(self.work, name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(path) or os.path.getsize(path) < 1000:
            self.fail("no screenshot " + name)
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
        if not wait_until(lambda: "bridge armed after device admission" in run.log_text(), 120):
            run.fail("processing did not start at launch")
        # The success line is written just after the armed line: wait for it too.
        if not wait_until(lambda: "start admission succeeded" in run.log_text(), 30):
            run.fail("no admission success line")
        job = os.path.join(args.source, "examples", "cash_sale_units.inp")
        shutil.copy(job, os.path.join(run.shop, "in", "cash_sale_units.inp"))
        result = os.path.join(run.shop, "out", "cash_sale_units.out")
        if not wait_until(lambda: os.path.exists(result), 120):
            run.fail("no result file")
        if not wait_until(lambda: not os.path.exists(os.path.join(run.shop, "in", "cash_sale_units.inp")), 60):
            run.fail("the input file was not disposed of")
        if run.sim.count("receipt-close") != 1:
            run.fail("expected one closed receipt in the journal, got %d" % run.sim.count("receipt-close"))
        run.settled_screenshot("running.png")
        run.stop_app()

        # 2. Z report due: the admission refuses and says why.
        answer = run.sim.control("set shift-opened-at 2000-01-01T00:00:00")
        if "OK" not in answer:
            run.fail("simulator control refused: " + answer)
        before = run.log_text().count("start admission failed: z_report_required")
        run.start_app()
        if not wait_until(lambda: run.log_text().count("start admission failed: z_report_required") > before, 120):
            run.fail("the Z report due was not reported")
        if run.sim.count("receipt-open") != 1:
            run.fail("a receipt was opened while a Z report was due")
        run.settled_screenshot("refusal.png")
        print("ok: armed at launch, one receipt printed and answered; Z report due refused")
    finally:
        run.close()


if __name__ == "__main__":
    main()
