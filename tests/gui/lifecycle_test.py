#!/usr/bin/env python3
"""The tray application's start-up, single instance, tray icon, tray menu,
end of session and autostart, as Zelvane.exe runs them under Wine.

lifecycle_test.py --exe Zelvane.exe --probe zelvane_gui_probe.exe --sim <native zelvane-sim>
                  --prefix <build's Wine prefix> --work DIR

Runs in a copy of the build's prefix, inside a Wine virtual desktop (so the
helper sees the application's windows and a taskbar with a notification
area), on an Xvfb display of its own. The helper program
plays the shell and Windows: it posts the tray callback, deletes the icon
and broadcasts "TaskbarCreated", sends WM_QUERYENDSESSION/WM_ENDSESSION.
Every Run value it causes is deleted again (a plain wineboot runs them).
"""

import argparse
import atexit
import os
import pathlib
import shutil
import subprocess
import sys
import time

from gui_rig import fail, skip
from wine_desktop import Simulator, private_display, private_prefix

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


class Wine:
    def __init__(self, env, work):
        self.env, self.work = env, work

    def run(self, *args, timeout=60, check=False):
        p = subprocess.run(["wine", *args], cwd=self.work, env=self.env, capture_output=True, text=True,
                           timeout=timeout)
        if check and p.returncode != 0:
            fail("wine %s: rc=%d %s %s" % (" ".join(args), p.returncode, p.stdout, p.stderr))
        return p

    def start(self, *args):
        return subprocess.Popen(["wine", *args], cwd=self.work, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def reg_query_run(self):
        """The Run value Zelvane, or None when reg says it is not there. A
        reg that says neither (Wine now and then fails to start a program
        while the machine is busy) is run again."""
        for _ in range(5):
            p = self.run("reg", "query", RUN_KEY, "/v", "Zelvane")
            if p.returncode == 0:
                return p.stdout
            if "Unable to find" in p.stdout + p.stderr:
                return None
            time.sleep(1)
        fail("reg query of the Run value gave no answer: rc=%d %r %r" % (p.returncode, p.stdout, p.stderr))

    def reg_delete_run(self):
        self.run("reg", "delete", RUN_KEY, "/v", "Zelvane", "/f")

    def wait_server(self):
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)


class App:
    """One Zelvane.exe started from its own folder (program folder = work)."""

    def __init__(self, wine, probe_name):
        self.wine = wine
        self.probe_name = probe_name
        self.proc = None

    def probe(self, *args):
        try:
            p = self.wine.run(self.probe_name, *args, timeout=20)
        except subprocess.TimeoutExpired:
            return ""  # a slow first start of the prefix: asked again
        return p.stdout.strip()

    def start(self):
        self.proc = self.wine.start("Zelvane.exe")
        self.wait_for(lambda: self.probe("window").startswith("visible="), "the main window appears")
        self.wait_for(lambda: "tray add" in self.log(), "the tray icon is added")

    def wait_for(self, check, what, seconds=60):
        end = time.time() + seconds
        while time.time() < end:
            if check():
                return
            if self.proc is not None and self.proc.poll() is not None:
                fail("Zelvane.exe ended (rc=%s) while waiting until %s" % (self.proc.returncode, what))
            time.sleep(0.3)
        fail("timed out waiting until " + what + "\nlog:\n" + self.log())

    def wait_exit(self, seconds=60):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("Zelvane.exe did not end\nlog:\n" + self.log())

    def log(self):
        path = self.wine.work / "logs" / "zelvane_app.log"
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    def window(self):
        return self.probe("window")

    def brightness(self):
        """The mean brightness (0..1) of the main window on the screen; None
        without ImageMagick."""
        if shutil.which("import") is None:
            return None
        left, top, right, bottom = (int(v) for v in self.probe("rect").split())
        shot = self.wine.work / "shot.png"
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                        str(shot)], check=True, timeout=30)
        out = subprocess.run(["convert", str(shot), "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                             capture_output=True, text=True, check=True, timeout=30).stdout
        return float(out.strip())


def write_ini(work, sim_port, application=""):
    text = ("[Bridge]\r\ninputFolder=in\r\noutputFolder=out\r\nlogFolder=logs\r\n"
            "[DATECS]\r\nconnectionType=TCP\r\ntcpHost=127.0.0.1\r\ntcpPort=%d\r\n"
            "[Application]\r\nlogMode=Full\r\nstartProcessingOnLaunch=false\r\n%s" % (sim_port, application))
    (work / "Zelvane.ini").write_bytes(text.encode())


def scenario_start_and_second_instance(wine, app):
    app.start()
    log = app.log()
    for line in ("application started", "config path: ", "settings persist reason=StartupMigrationPersist revision=1",
                 "settings environment version=", "ui lifecycle: tray add ok tray=1 version=1"):
        if line not in log:
            fail("start-up line missing: " + line + "\n" + log)
    ini = (wine.work / "Zelvane.ini").read_text(encoding="utf-8", errors="replace")
    if not ini.startswith("# Zelvane ") or "[Application]" not in ini:
        fail("Zelvane.ini was not rewritten with its header:\n" + ini)
    if app.probe("tray") != "1":
        fail("the tray icon is not there")
    run = wine.reg_query_run()
    if run is None or "Zelvane.exe" not in run or '"' not in run:
        fail("the Run value Zelvane is missing: %r" % run)
    if not (wine.work / "logs" / "zelvane_app.running").exists():
        fail("no run marker while running")

    # A second start hands over and ends with 0: visible, hidden, minimised.
    for prepare, expect in ((None, "visible=1 minimised=0"), ("close", "visible=1 minimised=0"),
                            ("minimise", "visible=1 minimised=0")):
        if prepare == "close":
            app.probe("close")
            app.wait_for(lambda: app.window() == "visible=0 minimised=0", "the window hides to the tray")
        elif prepare == "minimise":
            app.probe("minimise")
            app.wait_for(lambda: "minimised=1" in app.window() or "visible=0" in app.window(), "minimised")
        count = app.log().count("second instance activation received")
        second = wine.run("Zelvane.exe", timeout=60)
        if second.returncode != 0:
            fail("the second start ended with %d" % second.returncode)
        app.wait_for(lambda: app.log().count("second instance activation received") == count + 1,
                     "the first instance logs the activation")
        app.wait_for(lambda: app.window() == expect, "the window is shown again (%s)" % prepare)


def scenario_tray_menu_and_shell_restart(wine, app, xdotool):
    # A simulated shell restart: the icon goes, "TaskbarCreated" brings it back.
    app.probe("close")
    app.wait_for(lambda: app.window() == "visible=0 minimised=0", "hidden")
    if app.probe("tray-delete") != "1" or app.probe("tray") != "0":
        fail("the helper could not remove the icon")
    app.probe("taskbar-created")
    app.wait_for(lambda: "tray restored after TaskbarCreated" in app.log(), "the icon is added again")
    if app.probe("tray") != "1":
        fail("the icon is not back after TaskbarCreated")
    if app.window() != "visible=0 minimised=0":
        fail("the window should stay hidden when the icon came back")

    # The tray menu through the callback; Exit chosen with a click.
    app.probe("tray-event", "0x7B")  # WM_CONTEXTMENU
    app.wait_for(lambda: app.probe("menu-rect") not in ("", "none"), "the tray menu opens")
    if not xdotool:
        app.probe("command", "4007")
    else:
        # Exit is the menu's last item: a click just above its bottom edge.
        left, _, _, bottom = (int(v) for v in app.probe("menu-rect").split())
        # The click follows the pointer's move in the X event stream, so the
        # menu sees it on the item. (No --sync: over the Wine desktop it waits
        # about 15 s when the pointer is already where it is sent.)
        subprocess.run(["xdotool", "mousemove", str(left + 40), str(bottom - 9), "click", "1"], check=True,
                       timeout=30)
    rc = app.wait_exit()
    if rc != 0:
        fail("Exit from the tray menu ended with %d" % rc)
    log = app.log()
    for line in ("ui lifecycle: normal exit requested", "ui lifecycle: WM_DESTROY / message-loop exit"):
        if line not in log:
            fail("exit line missing: " + line)
    if (wine.work / "logs" / "zelvane_app.running").exists():
        fail("the run marker stayed after a clean exit")


def scenario_second_taskbar_created(wine, app):
    # "TaskbarCreated" while the icon is still there (a second one, or one
    # another program sent): the add fails, but the icon is found and kept;
    # the hidden window stays hidden, no warning, and closing still hides.
    # (A shell that refuses the icon altogether cannot be made under Wine;
    # the model's tests cover that road.)
    app.start()
    app.probe("close")
    app.wait_for(lambda: app.window() == "visible=0 minimised=0", "hidden")
    app.probe("taskbar-created")
    app.wait_for(lambda: "tray kept after TaskbarCreated" in app.log(), "the icon is kept")
    # Not a wait before an action: a window that came back would show
    # within this time, and it must not.
    time.sleep(1.5)
    if app.window() != "visible=0 minimised=0":
        fail("the hidden window came back: " + app.window())
    if app.probe("tray").strip() != "1":
        fail("the icon is no longer in the notification area")
    if "tray restore failed" in app.log():
        fail("the icon was declared unavailable although it is there")
    app.probe("tray-event", "0x400")  # NIN_SELECT: a click on the icon shows the window again
    app.wait_for(lambda: app.window() == "visible=1 minimised=0", "the icon still answers")
    app.probe("close")
    app.wait_for(lambda: app.window() == "visible=0 minimised=0", "WM_CLOSE hides to the tray")


def scenario_end_session(wine, app):
    # WM_ENDSESSION FALSE keeps running; TRUE destroys the window and ends.
    out = app.probe("end-session", "0")
    if "query=1" not in out:
        fail("WM_QUERYENDSESSION did not answer TRUE: " + out)
    # Not a wait before an action: a program that ended anyway would be
    # gone within this time, and it must not be.
    time.sleep(0.5)
    if app.proc.poll() is not None:
        fail("the program ended although the session did not")
    app.probe("end-session", "1")
    rc = app.wait_exit()
    log = app.log()
    if rc != 0 or "exit from system shutdown" not in log or "WM_DESTROY / message-loop exit" not in log:
        fail("the end of session did not run the shutdown (rc=%s)\n%s" % (rc, log))
    if (wine.work / "logs" / "zelvane_app.running").exists():
        fail("the run marker stayed although no job ran")


def scenario_end_session_with_settings_open(wine, app):
    # The settings window is open when Windows ends the session: the program
    # ends as it does without it, with the shutdown logged once.
    app.start()
    app.probe("command", "4006")
    app.wait_for(lambda: app.probe("settings-window") == "1", "the settings window opens")
    out = app.probe("end-session", "1")
    if "query=1" not in out:
        fail("WM_QUERYENDSESSION did not answer TRUE: " + out)
    rc = app.wait_exit(60)
    log = app.log()
    if rc != 0 or "session ending -> main window destroyed" not in log:
        fail("the end of session with the settings window open did not end the program (rc=%s)\n%s" % (rc, log))
    this_run = log[log.rfind("application started"):]
    if this_run.count("WM_DESTROY / message-loop exit") != 1:
        fail("the shutdown did not run once\n" + this_run)


def scenario_autostart_removed(wine, app, port):
    write_ini(wine.work, port, "runAtWindowsStartup=false\r\n")
    app.start()
    if wine.reg_query_run() is not None:
        fail("the Run value stayed with runAtWindowsStartup=false")
    app.probe("command", "4007")
    if app.wait_exit() != 0:
        fail("exit code")


def scenario_end_session_during_job(wine, app, sim_exe, source):
    # Windows ends the session while a receipt prints: the job finishes
    # before the program ends, and the run marker stays (the next start
    # reports an unclean shutdown).
    journal = wine.work.parent / "journal-job.log"
    with Simulator(sim_exe, wine.work.parent / "sim-job.out", journal, extra=["--print-ms", "400"]) as sim:
        port = sim.port
        for name in ("in", "out"):
            (wine.work / name).mkdir(exist_ok=True)
        text = ("[Bridge]\r\ninputFolder=in\r\ninputMask=*.inp\r\noutputFolder=out\r\nlogFolder=logs\r\n"
                "pollIntervalMs=200\r\nstableFileChecks=2\r\nstableFileDelayMs=100\r\n"
                "[DATECS]\r\nconnectionType=TCP\r\ntcpHost=127.0.0.1\r\ntcpPort=%d\r\n"
                "datecsOperatorNumber=1\r\ndatecsOperatorPassword=9517\r\n"
                "[Application]\r\nlogMode=Full\r\nstartProcessingOnLaunch=true\r\nrunAtWindowsStartup=false\r\n"
                "minimizeToTray=false\r\n" % port)
        (wine.work / "Zelvane.ini").write_bytes(text.encode())
        app.start()
        app.wait_for(lambda: "bridge armed after device admission" in app.log(), "processing starts", 120)

        def journal_has(kind):
            return sim.count(kind) > 0

        shutil.copy(pathlib.Path(source) / "examples" / "cash_sale_units.inp", wine.work / "in" / "job1.inp")
        app.wait_for(lambda: journal_has("receipt-open"), "the receipt opens", 120)
        if journal_has("receipt-close"):
            fail("the receipt closed before the end of session could be sent; slow the register down")
        app.probe("end-session", "1")
        rc = app.wait_exit(180)
        if rc != 0:
            fail("end of session during a job ended with %d" % rc)
        if not journal_has("receipt-close"):
            fail("the job did not finish before the program ended")
        if not (wine.work / "out" / "job1.out").exists():
            fail("no result file for the job that was running")
        if not (wine.work / "logs" / "zelvane_app.running").exists():
            fail("the run marker was removed although a job ran at the end of the session")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--source", default=str(pathlib.Path(__file__).resolve().parents[2]))
    args = ap.parse_args()
    if shutil.which("Xvfb") is None:
        skip("no Xvfb")
    if shutil.which("wine") is None or not pathlib.Path(args.prefix, "system.reg").exists():
        skip("no Wine prefix")
    xdotool = shutil.which("xdotool") is not None

    root = pathlib.Path(args.work)
    shutil.rmtree(root, ignore_errors=True)
    root.mkdir(parents=True)
    # Its own display: the xdotool clicks and screenshots below would
    # otherwise meet the windows of Wine tests running meanwhile.
    xvfb, os.environ["DISPLAY"] = private_display()
    os.environ.pop("XAUTHORITY", None)
    atexit.register(lambda: xvfb.poll() is None and xvfb.terminate())
    _, env = private_prefix(args.prefix, root)
    work = root / "app"
    work.mkdir()
    shutil.copy(args.exe, work / "Zelvane.exe")
    shutil.copy(args.probe, work / "zelvane_gui_probe.exe")
    wine = Wine(env, work)
    sim = Simulator(args.sim, root / "sim.out")
    port = sim.port
    app = App(wine, "zelvane_gui_probe.exe")
    try:
        write_ini(work, port)
        scenario_start_and_second_instance(wine, app)
        print("ok: start-up, Zelvane.ini, Run value, second instance (shown, hidden, minimised)")
        scenario_tray_menu_and_shell_restart(wine, app, xdotool)
        print("ok: shell restart re-adds the icon, tray menu Exit")
        scenario_second_taskbar_created(wine, app)
        print("ok: a second TaskbarCreated keeps the icon that is still there")
        scenario_end_session(wine, app)
        print("ok: WM_QUERYENDSESSION / WM_ENDSESSION")
        scenario_end_session_with_settings_open(wine, app)
        print("ok: end of session with the settings window open ends the program")
        scenario_autostart_removed(wine, app, port)
        print("ok: the Run value is removed")
        scenario_end_session_during_job(wine, app, args.sim, args.source)
        print("ok: end of session during a job: the job finishes first, the run marker stays")
    finally:
        if app.proc is not None and app.proc.poll() is None:
            app.proc.kill()
        wine.reg_delete_run()
        sim.stop()
        subprocess.run(["wineserver", "-k"], env=wine.env)
        xvfb.terminate()
        xvfb.wait(timeout=10)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
