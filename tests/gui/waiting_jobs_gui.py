#!/usr/bin/env python3
"""Jobs kept for the operator stay reachable from the main window, as
Zelvane.exe runs them under Wine against the native simulator over TCP.

waiting_jobs_gui.py --exe Zelvane.exe --driver zelvane-gui-driver.exe --sim <native zelvane-sim>
                    --prefix <build's Wine prefix> --work DIR

1. The 72-hour block: the simulator refuses the receipt's open (48) with
   -110210. The stop notice shows (the window grows until its whole text
   shows); "Later"; a click on the unfinished-jobs indicator shows the
   notice again; the next start of the program shows it again before
   processing starts. The job stays in the job store's recovery area.
2. Three distinct claim files left in the input folder by an earlier
   version become three recovery jobs at start; a click on the indicator
   shows the first on the recovery card; "Check receipt" sends commands 90
   and 76 only; Move to Error (with its question) moves it to the error
   folder; the indicator then shows the next one.
Screenshots of each state stay in the work folder. Nothing is printed.
"""

import argparse
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_rig import GuiRig, SKIP  # noqa: E402

WARNING_BACKGROUND = (253, 243, 224)  # the unfinished-jobs indicator (light theme)
ACCENT = (36, 71, 165)                # an enabled primary button
PANEL = (255, 255, 255)               # the card of a message box or of the recovery card
KEY_TAB, KEY_SPACE, KEY_ENTER = "0x09", "0x20", "0x0D"
STATUS_WINDOW_HEIGHT = 356            # DIPs: the main window without a card or a box


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def ok(text):
    print("ok   " + text, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(check, what, seconds=120):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        time.sleep(0.5)
    fail("timed out waiting until " + what)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def commands_received(journal_path):
    return [int(m) for m in re.findall(r"^#\d+ \S+ rx frame=\d+ seq=\S+ cmd=(\d+)", read(journal_path), re.M)]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def settings_text(port, app, start_on_launch):
    folder = lambda name: windows_path(os.path.join(app, name))
    return "\n".join([
        "[Bridge]", "inputFolder=" + folder("input"), "outputFolder=" + folder("output"),
        "errorFolder=" + folder("error"), "logFolder=" + folder("logs"),
        "inputMask=*.txt", "stableFileChecks=1", "stableFileDelayMs=0", "pollIntervalMs=200",
        "[DATECS]", "connectionType=TCP", "tcpHost=127.0.0.1", "tcpPort=%d" % port, "datecsOperatorPassword=9517",
        "[Application]", "uiLanguage=en", "uiTheme=light",
        "startProcessingOnLaunch=" + ("true" if start_on_launch else "false"),
        "runAtWindowsStartup=false", "minimizeToTray=false", "closeToTray=false", ""])


class App:
    def __init__(self, rig, work):
        self.rig, self.work = rig, work
        self.log = os.path.join(rig.app_dir, "logs", "zelvane_app.log")

    def start(self):
        app = self.rig.app_dir
        self.rig.app = subprocess.Popen(["wine", os.path.join(app, "Zelvane.exe")], env=self.rig.env, cwd=app,
                                        stdout=open(os.path.join(self.work, "app.out"), "ab"),
                                        stderr=subprocess.STDOUT)
        self.rig.wait_window()

    def window(self):
        info = self.rig.find()
        return info["rect"], info["client"], info["dpi"]

    def click_at_screen(self, x, y):
        (left, top, _, _), _, _ = self.window()
        self.rig.drive("click", str(int(x - left)), str(int(y - top)))

    def panel_shown(self, shot):
        (left, top, right, bottom), _, _ = self.window()
        return shot.fraction(left, top, right, bottom, PANEL, tolerance=2) > 0.05

    def click_indicator(self, name):
        (left, top, right, bottom), _, _ = self.window()
        shot = self.rig.screenshot(name)
        pill = shot.bounds_of(left, top, right, bottom, WARNING_BACKGROUND)
        if pill is None:
            fail("no unfinished-jobs indicator on the main window (%s.png)" % name)
        x0, y0, x1, y1 = pill
        # The indicator's own row: the lowest warning-coloured band.
        self.click_at_screen((x0 + x1) // 2, y1 - 8)

    def later_on_notice(self):
        # Focus starts on the default "Check again"; Tab moves to "Later".
        self.rig.drive("key", KEY_TAB)
        self.rig.drive("key", KEY_SPACE)
        time.sleep(1)

    def stop(self):
        """The tray menu's Exit; a question about stopping processing is answered Yes."""
        if self.rig.app is None:
            return
        self.rig.drive("command", "4007", check=False)
        end = time.time() + 30
        while time.time() < end and self.rig.app.poll() is None:
            time.sleep(1)
            if self.rig.app.poll() is None:
                self.rig.drive("key", KEY_ENTER, check=False)
        self.rig.stop_app()


def main():
    ap = argparse.ArgumentParser()
    for name in ("--exe", "--driver", "--sim", "--prefix", "--work"):
        ap.add_argument(name, required=True)
    a = ap.parse_args()
    if not os.path.exists(a.sim):
        print("skipped: no native simulator at " + a.sim)
        sys.exit(SKIP)

    rig = GuiRig(a.exe, a.driver, a.prefix, a.work)
    with rig:
        app_dir = rig.app_dir
        os.makedirs(os.path.join(app_dir, "input"))
        shutil.copy2(a.exe, os.path.join(app_dir, "Zelvane.exe"))
        port = free_port()
        journal = os.path.join(a.work, "register-journal.log")
        sim = subprocess.Popen([a.sim, "--tcp-port", str(port), "--fault", "cmd=48 action=error code=-110210",
                                "--journal", journal],
                               stdout=open(os.path.join(a.work, "sim.out"), "wb"), stderr=subprocess.STDOUT)
        app = App(rig, a.work)
        ini = os.path.join(app_dir, "Zelvane.ini")
        try:
            # ---- 1. The 72-hour block ---------------------------------------------------
            with open(ini, "w", encoding="utf-8") as f:
                f.write(settings_text(port, app_dir, True))
            with open(os.path.join(app_dir, "input", "sale.txt"), "w", encoding="utf-8") as f:
                f.write("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n")
            app.start()
            wait_for(lambda: "waiting for operator action: mev_blocked_72h" in read(app.log), "the job is refused")
            meta = glob.glob(os.path.join(app_dir, "recovery", "*", "job.meta"))
            if len(meta) != 1 or "reasonCode=mev_blocked_72h" not in read(meta[0]):
                fail("the refused job is not kept in recovery: %r" % meta)
            time.sleep(3)
            shot = rig.screenshot("mev_notice_at_stop")
            if not app.panel_shown(shot):
                fail("the 72-hour stop notice is not shown (mev_notice_at_stop.png)")
            (_, _, _, _), client, dpi = app.window()
            if client[-1] * 96 / dpi <= STATUS_WINDOW_HEIGHT + 1:
                fail("the window did not grow for the notice's whole text: client %r" % (client,))
            ok("the stop notice shows, the window grew to %d px" % client[-1])
            app.later_on_notice()
            rig.screenshot("after_later")

            app.click_indicator("indicator_after_later")
            wait_for(lambda: "72-hour stop notice shown again" in read(app.log), "the indicator shows the notice", 30)
            time.sleep(2)
            shot = rig.screenshot("mev_notice_from_indicator")
            if not app.panel_shown(shot):
                fail("the indicator did not show the notice again (mev_notice_from_indicator.png)")
            ok("the indicator shows the notice again")
            app.later_on_notice()
            app.stop()

            # The next start of the program shows it again.
            before = read(app.log).count("72-hour stop notice shown again")
            app.start()
            wait_for(lambda: read(app.log).count("72-hour stop notice shown again") > before,
                     "the notice shows at the next start", 60)
            time.sleep(3)
            shot = rig.screenshot("mev_notice_at_next_start")
            if not app.panel_shown(shot):
                fail("the notice is not shown at the next start (mev_notice_at_next_start.png)")
            ok("the notice shows again at the next start")
            app.later_on_notice()
            app.stop()
            if not glob.glob(os.path.join(app_dir, "recovery", "*", "sale.txt")):
                fail("the blocked job left the recovery area")
            if read(journal).count("receipt-close") != 0:
                fail("a receipt was printed:\n" + read(journal))

            # ---- 2. Claim files left by an earlier version --------------------------------
            shutil.rmtree(os.path.join(app_dir, "recovery"))
            with open(ini, "w", encoding="utf-8") as f:
                f.write(settings_text(port, app_dir, False))
            for name in ("sale_a", "sale_b", "sale_c"):
                with open(os.path.join(app_dir, "input", name + ".txt.zlv.processing"), "w", encoding="utf-8") as f:
                    f.write("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n;%s\n" % name)
            app.start()
            wait_for(lambda: "migrated=3" in read(app.log), "the start-up pass takes the three claims in", 30)
            time.sleep(3)
            errors = os.path.join(app_dir, "error")
            for i in range(2):
                app.click_indicator("leftover_claims_%d" % i)
                time.sleep(2)
                shot = rig.screenshot("leftover_claim_card_%d" % i)
                (left, top, right, bottom), _, _ = app.window()
                button = shot.bounds_of(left, top, right, bottom, ACCENT)
                if button is None or not app.panel_shown(shot):
                    fail("the recovery card is not shown (leftover_claim_card_%d.png)" % i)
                ok("the card shows leftover claim %d" % i)
                # Check receipt: the upper row's left half (an accent button;
                # Move below it is one too once the receipt state is known).
                sent_before = len(commands_received(journal))
                verdicts = read(app.log).count("preserved receipt check verdict=")
                bx0, by0, bx1, by1 = button
                app.click_at_screen(bx0 + 40, by0 + 14)
                wait_for(lambda: read(app.log).count("preserved receipt check verdict=") > verdicts,
                         "the receipt check ends", 60)
                sent = commands_received(journal)[sent_before:]
                if sent != [90, 76]:
                    fail("the check sent %r, not [90, 76]" % sent)
                time.sleep(2)
                shot = rig.screenshot("leftover_claim_checked_%d" % i)
                # Move to Error is enabled now: the lowest accent row.
                button = shot.bounds_of(left, top, right, bottom, ACCENT)
                bx0, by0, bx1, by1 = button
                app.click_at_screen(bx0 + 40, by1 - 8)
                time.sleep(2)
                rig.screenshot("leftover_claim_move_question_%d" % i)
                rig.drive("key", KEY_ENTER)  # Yes, the question's default
                wait_for(lambda: len(os.listdir(errors)) == i + 1 if os.path.isdir(errors) else False,
                         "the job reaches the error folder", 30)
                time.sleep(2)
                rig.screenshot("after_move_%d" % i)
                ok("leftover claim %d moved to the error folder" % i)
            left_over = glob.glob(os.path.join(app_dir, "recovery", "*", "job.meta"))
            if len(left_over) != 1:
                fail("expected one job left in recovery, found %d" % len(left_over))
            app.stop()
            if read(journal).count("receipt-open") != 0:
                fail("a receipt was opened:\n" + read(journal))
        finally:
            sim.terminate()
            sim.wait(timeout=10)
    print("PASS")


if __name__ == "__main__":
    main()
