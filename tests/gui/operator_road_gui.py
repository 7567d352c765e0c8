#!/usr/bin/env python3
"""What the tray application tells the operator matches the register, as
Zelvane.exe runs it under Wine against the native simulator over TCP.

operator_road_gui.py --exe Zelvane.exe --driver zelvane-gui-driver.exe --sim <native zelvane-sim>
                     --prefix <build's Wine prefix> --work DIR

1. Processing starts (the admission finds no receipt open); a job stops
   after its second sale, whose answer is lost: the card shows no verdict
   and no move; "Check receipt" finds the receipt open, still no move.
2. Three jobs wait; "Exit now" while the second prints, and the end of the
   session while the second prints: two receipts, the third job file still
   in the input folder, nothing left claimed.
3. The register refuses a sale for a due Z report: the stop notice says
   what will happen; the Z report from the tray, "Check receipt" on the card
   (the job stays), Start: the sale prints once with its result file.
   The card of the kept sale leads to "Later" (its accent), not to the
   error folder; after the print the counters show one success, no error.
4. A 72-hour job printed after "Check again": the unfinished-jobs indicator
   goes by itself, and the window returns to its height after the notice;
   with 1,000 jobs waiting a click on the indicator leaves the window
   answering.
5. An Exit while the 72-hour notice of a Start is up: the program ends,
   nothing more reaches the register and Zelvane.ini is not written.
Screenshots of each state stay in the work folder.
"""

import argparse
import glob
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_rig import (GuiRig, exit_answering_questions, fail, message_box_ring, painted_shot, skip,  # noqa: E402
                     tcp_settings_text, wait_card, wait_for, wait_message_box, wait_shot, wait_until, wait_window_plain)

WARNING_BACKGROUND = (253, 243, 224)  # the unfinished-jobs indicator (light theme)
ACCENT = (36, 71, 165)                # an enabled primary button
PANEL = (255, 255, 255)               # the card of a message box or of the recovery card
KEY_TAB, KEY_SPACE, KEY_ENTER = "0x09", "0x20", "0x0D"
WM_NULL, WM_QUERYENDSESSION, WM_ENDSESSION = "0", "0x11", "0x16"
SALE = "S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n"
TWO_SALES = "S;Tea~unit~buc;A;2.00;1\nS;Milk~unit~buc;A;1.00;1\nT;0;3.00\n"


def ok(text):
    print("ok   " + text, flush=True)


class Road:
    def __init__(self, rig, sim):
        self.rig, self.sim = rig, sim
        self.dir = rig.app_dir

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def files(self, folder):
        return sorted(os.listdir(self.path(folder))) if os.path.isdir(self.path(folder)) else []

    def start(self, start_on_launch=True):
        with open(self.path("Zelvane.ini"), "w", encoding="utf-8") as f:
            f.write(tcp_settings_text(self.sim.port, self.dir, start_on_launch=start_on_launch))
        armed = self.rig.log().count("bridge armed after device admission")  # the log holds every run
        self.rig.app = self.rig.launch()
        self.rig.wait_window()
        if start_on_launch:
            self.wait_log_count("bridge armed after device admission", armed + 1, "processing starts", 120)

    def wait_log_count(self, line, more_than, what, seconds=60):
        wait_for(lambda: self.rig.log().count(line) >= more_than, what, seconds)

    def drop(self, name, text=SALE):
        with open(self.path("input", name), "w", encoding="utf-8") as f:
            f.write(text)

    def window(self):
        info = self.rig.find()
        return info["rect"], info["client"], info["dpi"]

    def client_dip(self):
        _, client, dpi = self.window()
        return client[-1] * 96 / dpi

    def click_at_screen(self, x, y):
        (left, top, _, _), _, _ = self.window()
        self.rig.drive("click", str(int(x - left)), str(int(y - top)))

    def accent(self, shot):
        (left, top, right, bottom), _, _ = self.window()
        return shot.bounds_of(left, top, right, bottom, ACCENT)

    def indicator(self, shot):
        (left, top, right, bottom), _, _ = self.window()
        return shot.bounds_of(left, top, right, bottom, WARNING_BACKGROUND)

    def click_indicator(self, name):
        pill = self.indicator(self.rig.screenshot(name))
        if pill is None:
            fail("no unfinished-jobs indicator on the main window (%s.png)" % name)
        x0, y0, x1, y1 = pill
        self.click_at_screen((x0 + x1) // 2, y1 - 8)

    def move_enabled(self, shot):
        """The card's Check and Move buttons share a row: both accent-coloured
        only when Move is enabled."""
        button = self.accent(shot)
        _, _, dpi = self.window()
        return button is not None and (button[2] - button[0]) * 96 / dpi > 300

    def check_receipt(self, name, later_is_accent=False):
        """Clicks "Check receipt": the accent button, or on a card whose
        accent is "Later" (the right half of the row) the button left of it."""
        shot = self.rig.screenshot(name + "_before")
        button = self.accent(shot)
        if button is None:
            fail("no accent button on the card (%s_before.png)" % name)
        verdicts = self.rig.log().count("preserved receipt check verdict=")
        bx0, by0, _, _ = button
        self.click_at_screen(bx0 - 60 if later_is_accent else bx0 + 40, by0 + 14)
        wait_for(lambda: self.rig.log().count("preserved receipt check verdict=") > verdicts, "the check ends", 60)
        # The verdict is logged and the card refreshed in one step of the
        # window's thread: a paint after the line shows the verdict.
        return painted_shot(self.rig, name)

    def wait_box_closed(self, name, seconds=30):
        """Waits until the message box just answered is gone: what the
        next command or click then reaches is the window itself."""
        return wait_shot(self.rig, name, lambda shot: message_box_ring(self.rig, shot) is None, "the box closes",
                         seconds)

    def end_session(self):
        self.rig.drive("send", WM_QUERYENDSESSION, "0", "0")
        self.rig.drive("send", WM_ENDSESSION, "1", "0", check=False)
        try:
            self.rig.app.wait(timeout=120)
        except Exception:
            fail("Zelvane.exe did not end at the end of the session")
        self.rig.app = None

    def reset(self):
        """A register without faults or open receipt, empty folders and store."""
        self.sim.control("clear-faults")
        self.sim.control("set receipt none")
        for folder in ("input", "output", "error", "work", "recovery"):
            shutil.rmtree(self.path(folder), ignore_errors=True)
        for folder in ("input", "output", "error"):
            os.makedirs(self.path(folder), exist_ok=True)

    def exit_app(self):
        """The tray's Exit; the questions are answered with their defaults."""
        exit_answering_questions(self.rig, "exit_app_box", KEY_ENTER)
        self.rig.app = None


def shot_until(rig, name, predicate, seconds):
    """Painted screenshots until `predicate(shot)` holds or the time is up: the last one."""
    return wait_until(lambda: (lambda shot: shot if predicate(shot) else None)(painted_shot(rig, name)), seconds) \
        or painted_shot(rig, name)


def stale_verdict(road):
    road.start()
    road.sim.control("fault cmd=49 nth=2 action=lost")
    stops = road.rig.log().count("waiting for operator action")
    checks = road.rig.log().count("preserved receipt check started")
    road.drop("two.txt", TWO_SALES)
    road.wait_log_count("waiting for operator action", stops + 1, "the job stops for the operator", 120)
    shot = wait_card(road.rig, "p1_card_after_failure")
    if road.move_enabled(shot):
        fail("the card offers Move for a job no check has looked at (p1_card_after_failure.png)")
    if road.rig.log().count("preserved receipt check started") != checks:
        fail("a check ran by itself")
    ok("the card shows no verdict and no move after the job failed")
    shot = road.check_receipt("p1_card_checked")
    if "preserved receipt check verdict=1" not in road.rig.log():
        fail("the check did not find the job's receipt open:\n" + road.rig.log()[-2000:])
    if road.move_enabled(shot):
        fail("Move is enabled with the receipt open (p1_card_checked.png)")
    if road.files("error"):
        fail("a job went to the error folder")
    ok("the check made after the job finds its receipt open; Move stays off")
    road.end_session()  # the receipt is open: Exit is refused, the end of the session is not


def exit_with_backlog(road, how):
    road.start()
    opened = road.sim.count("receipt-open")
    closed = road.sim.count("receipt-close")
    for name in ("a.txt", "b.txt", "c.txt"):
        road.drop(name)
    wait_for(lambda: road.sim.count("receipt-open") >= opened + 2, "the second receipt opens", 120)
    if road.sim.count("receipt-close") >= closed + 2:
        fail("the second receipt closed before the exit could be asked for; slow the register down")
    if how == "exit":
        road.rig.drive("command", "4007")
        wait_message_box(road.rig, "p2_exit_question", "the exit question is shown")
        road.rig.drive("key", KEY_TAB)    # from "Wait for the current job" to "Exit now"
        road.rig.drive("key", KEY_SPACE)
        try:
            road.rig.app.wait(timeout=120)
        except Exception:
            fail("Zelvane.exe did not end after Exit now")
        road.rig.app = None
    else:
        road.end_session()
    if road.sim.count("receipt-close") != closed + 2:
        fail("%s: %d receipts closed, not 2" % (how, road.sim.count("receipt-close") - closed))
    if road.files("input") != ["c.txt"]:
        fail("%s: the input folder holds %r, not the third job" % (how, road.files("input")))
    if glob.glob(road.path("work", "*")):
        fail("%s: a job was left claimed: %r" % (how, glob.glob(road.path("work", "*"))))
    ok("%s during the second of three jobs: two receipts, the third job in the input folder" % how)


def z_refused_sale(road):
    road.start()
    road.sim.control("set shift-opened-at 2000-01-01T00:00:00")
    refused = road.rig.log().count("waiting for operator action: z_report_required")
    road.drop("z.txt")
    road.wait_log_count("waiting for operator action: z_report_required", refused + 1, "the sale is refused", 120)
    wait_message_box(road.rig, "p3_z_notice", "the stop notice is shown")
    road.rig.drive("key", KEY_TAB)  # from "Check again" to "Leave stopped"
    road.rig.drive("key", KEY_SPACE)
    road.wait_box_closed("p3_z_notice_closed")
    # The Z report from the tray, with its question and its result box.
    reports = road.sim.count("report-z")
    road.rig.drive("command", "4016")
    wait_message_box(road.rig, "p3_z_question", "the Z report's question is shown")
    road.rig.drive("key", KEY_ENTER)
    wait_for(lambda: road.sim.count("report-z") > reports, "the Z report is taken", 60)
    wait_message_box(road.rig, "p3_z_taken", "the Z report's result is shown")
    road.rig.drive("key", KEY_ENTER)
    wait_window_plain(road.rig, "p3_z_result_closed")
    # The card of the kept sale: its accent is "Later" (the right half of
    # the upper row), not the move to the error folder.
    road.click_indicator("p3_indicator")
    card = wait_card(road.rig, "p3_card")
    later = road.accent(card)
    (left, _, right, _), _, dpi = road.window()
    if later is None or (later[2] - later[0]) * 96 / dpi > 260 or later[0] < (left + right) // 2:
        fail("the kept sale's card does not lead to Later (p3_card.png)")
    ok("the kept sale's card leads to Later, not to the error folder")
    # The card's check finds no receipt open: the sale stays kept.
    road.check_receipt("p3_card_checked", later_is_accent=True)
    if road.files("error"):
        fail("the never-printed sale went to the error folder after the check")
    if not glob.glob(road.path("recovery", "*", "z.txt")):
        fail("the sale is no longer kept")
    ok("after the Z report the check keeps the sale")
    road.click_at_screen(*[v + 5 for v in road.window()[0][:2]])  # outside the card: Later
    wait_window_plain(road.rig, "p3_card_closed", "the card closes")
    receipts = road.sim.count("receipt-close")
    road.rig.drive("command", "4002")  # Start
    wait_for(lambda: road.sim.count("receipt-close") > receipts, "the kept sale prints", 120)
    wait_for(lambda: road.files("output"), "its result file", 30)
    painted_shot(road.rig, "p3_printed")
    if road.sim.count("receipt-close") != receipts + 1:
        fail("the kept sale printed %d times" % (road.sim.count("receipt-close") - receipts))
    if glob.glob(road.path("recovery", "*")) or road.files("error"):
        fail("the sale left something in recovery or the error folder")
    ok("the sale refused for the Z report printed once, with its result file")
    road.exit_app()


def exit_during_start_notice(road):
    road.start()
    wait_window_plain(road.rig, "p5_started")
    road.sim.control("fault cmd=48 action=error code=-110210")
    stops = road.rig.log().count("waiting for operator action: mev_blocked_72h")
    road.drop("m.txt")
    road.wait_log_count("waiting for operator action: mev_blocked_72h", stops + 1, "the 72-hour stop", 120)
    wait_message_box(road.rig, "p5_mev_notice", "the 72-hour notice is shown")
    road.rig.drive("key", KEY_TAB)  # "Later"
    road.rig.drive("key", KEY_SPACE)
    road.wait_box_closed("p5_mev_notice_closed")
    shown = road.rig.log().count("72-hour stop notice shown again")
    road.rig.drive("command", "4002")  # Start: the notice comes first
    road.wait_log_count("72-hour stop notice shown again", shown + 1, "the notice of the Start", 60)
    wait_message_box(road.rig, "p5_notice_of_start", "the notice of the Start is shown")
    ini = road.path("Zelvane.ini")
    with open(ini, "rb") as f:
        ini_before = f.read()
    ini_time = os.path.getmtime(ini)
    frames = road.sim.count("rx")
    road.rig.drive("command", "4007", check=False)  # the tray's Exit, while the notice is up
    if not wait_until(lambda: road.rig.app.poll() is not None, 60, 0.5):
        road.rig.screenshot("p5_still_running")
        fail("Zelvane.exe did not end after Exit during the notice (p5_still_running.png)")
    road.rig.app = None
    # Not a wait before an action: whatever the program sent before it
    # ended reaches the register within this time, and none may have.
    time.sleep(3)
    if road.sim.count("rx") != frames:
        fail("%d commands reached the register after the Exit" % (road.sim.count("rx") - frames))
    with open(ini, "rb") as f:
        if f.read() != ini_before or os.path.getmtime(ini) != ini_time:
            fail("Zelvane.ini was written after the Exit")
    if "start cancelled: the program is exiting" not in road.rig.log():
        fail("the waiting Start was not cancelled")
    ok("an Exit during the Start's 72-hour notice cancels the Start: nothing sent, nothing written")


def indicator_and_height(road):
    road.start()
    wait_window_plain(road.rig, "p4_started")
    before = road.client_dip()
    road.sim.control("fault cmd=48 action=error code=-110210")
    stops = road.rig.log().count("waiting for operator action: mev_blocked_72h")
    road.drop("m.txt")
    road.wait_log_count("waiting for operator action: mev_blocked_72h", stops + 1, "the 72-hour stop", 120)
    wait_message_box(road.rig, "p4_mev_notice", "the 72-hour notice is shown")
    during = road.client_dip()
    road.rig.drive("key", KEY_ENTER)  # "Check again": the register's link is back (the fault was used once)
    wait_for(lambda: road.files("output"), "the kept job prints", 120)
    # The indicator and the height follow the print by a moment: the state
    # is awaited, and the checks below judge what it settled on.
    settled = lambda s: road.indicator(s) is None and road.client_dip() < during
    shot = shot_until(road.rig, "p4_after_print", settled, 30)
    after = road.client_dip()
    if road.indicator(shot) is not None:
        fail("the unfinished-jobs indicator stayed after the job printed (p4_after_print.png)")
    ok("the indicator went by itself once the kept job printed")
    if not (after < during and after <= before + 40):
        fail("the window kept the notice's height: before %.0f, during %.0f, after %.0f DIP" % (before, during, after))
    ok("the window returned from %.0f to %.0f DIP after the notice (%.0f before)" % (during, after, before))

    # 1,000 jobs waiting behind a 72-hour stop; a click on the indicator.
    road.sim.control("fault cmd=48 action=error code=-110210")
    road.drop("n.txt")
    road.wait_log_count("waiting for operator action: mev_blocked_72h", stops + 2, "the 72-hour stop again", 120)
    wait_message_box(road.rig, "p4_mev_notice_again", "the 72-hour notice is shown again")
    road.rig.drive("key", KEY_TAB)  # "Later"
    road.rig.drive("key", KEY_SPACE)
    for i in range(1000):
        road.drop("w%04d.txt" % i)
    wait_window_plain(road.rig, "p4_backlog", "the notice closes")
    t0 = time.time()
    road.rig.drive("send", WM_NULL, "0", "0")
    baseline = time.time() - t0
    shown = road.rig.log().count("72-hour stop notice shown again")
    road.click_indicator("p4_indicator_with_backlog")
    t0 = time.time()
    road.rig.drive("send", WM_NULL, "0", "0")
    answered = time.time() - t0
    road.wait_log_count("72-hour stop notice shown again", shown + 1, "the notice comes back", 60)
    wait_message_box(road.rig, "p4_notice_from_indicator", "the notice from the indicator is shown")
    if answered > baseline + 1.0:
        fail("the window did not answer for %.1f s after the click (a message takes %.1f s)" % (answered, baseline))
    ok("with 1,000 jobs waiting the window answers %.2f s after the click (%.2f s idle)" % (answered, baseline))
    road.rig.drive("key", KEY_TAB)
    road.rig.drive("key", KEY_SPACE)
    road.exit_app()


def main():
    ap = argparse.ArgumentParser()
    for name in ("--exe", "--driver", "--sim", "--prefix", "--work"):
        ap.add_argument(name, required=True)
    ap.add_argument("--only", default="")
    a = ap.parse_args()
    if not os.path.exists(a.sim):
        skip("no native simulator at " + a.sim)
    with GuiRig(a.exe, a.driver, a.prefix, a.work) as rig:
        sim = rig.start_simulator(a.sim, "register-journal.log", control=True, extra=["--print-ms", "1200"])
        rig.prepare_app(ini_text=tcp_settings_text(sim.port, rig.app_dir))
        for folder in ("input", "output", "error"):
            os.makedirs(os.path.join(rig.app_dir, folder), exist_ok=True)
        road = Road(rig, sim)
        steps = [("1", lambda: stale_verdict(road)), ("2", lambda: exit_with_backlog(road, "exit")),
                 ("2", lambda: exit_with_backlog(road, "end of session")), ("3", lambda: z_refused_sale(road)),
                 ("4", lambda: indicator_and_height(road)), ("5", lambda: exit_during_start_notice(road))]
        for point, step in steps:
            if a.only and point not in a.only.split(","):
                continue
            road.reset()
            step()
    print("PASS")


if __name__ == "__main__":
    main()
