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
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_rig import (GuiRig, exit_answering_questions, fail, message_box_ring, read_text, skip,  # noqa: E402
                     tcp_settings_text, wait_for, wait_message_box, wait_shot, wait_until)

WARNING_BACKGROUND = (253, 243, 224)  # the unfinished-jobs indicator (light theme)
ACCENT = (36, 71, 165)                # an enabled primary button
PANEL = (255, 255, 255)               # the card of a message box or of the recovery card
KEY_TAB, KEY_SPACE, KEY_ENTER = "0x09", "0x20", "0x0D"
STATUS_WINDOW_HEIGHT = 356            # DIPs: the main window without a card or a box


def ok(text):
    print("ok   " + text, flush=True)


class App:
    def __init__(self, rig):
        self.rig = rig

    def start(self):
        """Zelvane.exe with the settings as they are."""
        self.rig.app = self.rig.launch()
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

    def accent(self, shot):
        (left, top, right, bottom), _, _ = self.window()
        return shot.bounds_of(left, top, right, bottom, ACCENT)

    def click_indicator(self, name):
        """Clicks the unfinished-jobs indicator once the window shows it."""
        (left, top, right, bottom), _, _ = self.window()
        pill = lambda shot: shot.bounds_of(left, top, right, bottom, WARNING_BACKGROUND)
        x0, y0, x1, y1 = pill(wait_shot(self.rig, name, lambda shot: pill(shot) is not None,
                                        "the unfinished-jobs indicator shows", 30))
        # The indicator's own row: the lowest warning-coloured band.
        self.click_at_screen((x0 + x1) // 2, y1 - 8)

    def wait_box_closed(self, name):
        return wait_shot(self.rig, name, lambda shot: message_box_ring(self.rig, shot) is None, "the box closes", 30)

    def later_on_notice(self, name):
        # Focus starts on the default "Check again"; Tab moves to "Later".
        self.rig.drive("key", KEY_TAB)
        self.rig.drive("key", KEY_SPACE)
        return self.wait_box_closed(name)

    def stop(self):
        """The tray menu's Exit; a question about stopping processing is
        answered Yes (its default) when it shows."""
        exit_answering_questions(self.rig, "exit_box", KEY_ENTER)


def main():
    ap = argparse.ArgumentParser()
    for name in ("--exe", "--driver", "--sim", "--prefix", "--work"):
        ap.add_argument(name, required=True)
    a = ap.parse_args()
    if not os.path.exists(a.sim):
        skip("no native simulator at " + a.sim)

    with GuiRig(a.exe, a.driver, a.prefix, a.work) as rig:
        sim = rig.start_simulator(a.sim, "register-journal.log", extra=["--fault", "cmd=48 action=error code=-110210"])
        app_dir = rig.app_dir
        os.makedirs(os.path.join(app_dir, "input"))
        app = App(rig)
        ini = os.path.join(app_dir, "Zelvane.ini")
        # ---- 1. The 72-hour block ---------------------------------------------------
        rig.prepare_app(ini_text=tcp_settings_text(sim.port, app_dir, start_on_launch=True))
        with open(os.path.join(app_dir, "input", "sale.txt"), "w", encoding="utf-8") as f:
            f.write("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n")
        app.start()
        wait_for(lambda: "waiting for operator action: mev_blocked_72h" in rig.log(), "the job is refused", 120)
        meta = glob.glob(os.path.join(app_dir, "recovery", "*", "job.meta"))
        if len(meta) != 1 or "reasonCode=mev_blocked_72h" not in read_text(meta[0]):
            fail("the refused job is not kept in recovery: %r" % meta)
        shot = wait_message_box(rig, "mev_notice_at_stop", "the 72-hour stop notice shows")
        if not app.panel_shown(shot):
            fail("the 72-hour stop notice is not shown (mev_notice_at_stop.png)")
        grown = lambda: (lambda _, client, dpi: client[-1] * 96 / dpi > STATUS_WINDOW_HEIGHT + 1)(*app.window())
        if not wait_until(grown, 10):
            fail("the window did not grow for the notice's whole text: client %r" % (app.window()[1],))
        ok("the stop notice shows, the window grew to %d px" % app.window()[1][-1])
        app.later_on_notice("after_later")

        app.click_indicator("indicator_after_later")
        wait_for(lambda: "72-hour stop notice shown again" in rig.log(), "the indicator shows the notice", 30)
        shot = wait_message_box(rig, "mev_notice_from_indicator", "the notice shows again")
        if not app.panel_shown(shot):
            fail("the indicator did not show the notice again (mev_notice_from_indicator.png)")
        ok("the indicator shows the notice again")
        app.later_on_notice("after_later_again")
        app.stop()

        # The next start of the program shows it again.
        before = rig.log().count("72-hour stop notice shown again")
        app.start()
        wait_for(lambda: rig.log().count("72-hour stop notice shown again") > before,
                 "the notice shows at the next start", 60)
        shot = wait_message_box(rig, "mev_notice_at_next_start", "the notice shows at the next start")
        if not app.panel_shown(shot):
            fail("the notice is not shown at the next start (mev_notice_at_next_start.png)")
        ok("the notice shows again at the next start")
        app.later_on_notice("after_later_at_next_start")
        app.stop()
        if not glob.glob(os.path.join(app_dir, "recovery", "*", "sale.txt")):
            fail("the blocked job left the recovery area")
        if sim.journal_text().count("receipt-close") != 0:
            fail("a receipt was printed:\n" + sim.journal_text())

        # ---- 2. Claim files left by an earlier version --------------------------------
        shutil.rmtree(os.path.join(app_dir, "recovery"))
        with open(ini, "w", encoding="utf-8") as f:
            f.write(tcp_settings_text(sim.port, app_dir, start_on_launch=False))
        for name in ("sale_a", "sale_b", "sale_c"):
            with open(os.path.join(app_dir, "input", name + ".txt.zlv.processing"), "w", encoding="utf-8") as f:
                f.write("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n;%s\n" % name)
        app.start()
        wait_for(lambda: "migrated=3" in rig.log(), "the start-up pass takes the three claims in", 30)
        errors = os.path.join(app_dir, "error")
        for i in range(2):
            app.click_indicator("leftover_claims_%d" % i)
            shot = wait_shot(rig, "leftover_claim_card_%d" % i,
                             lambda shot: app.accent(shot) is not None and app.panel_shown(shot),
                             "the recovery card shows (leftover_claim_card_%d.png)" % i, 30)
            button = app.accent(shot)
            ok("the card shows leftover claim %d" % i)
            # Check receipt: the upper row's left half (an accent button;
            # Move below it is one too once the receipt state is known).
            sent_before = len(sim.commands())
            verdicts = rig.log().count("preserved receipt check verdict=")
            bx0, by0, bx1, by1 = button
            app.click_at_screen(bx0 + 40, by0 + 14)
            wait_for(lambda: rig.log().count("preserved receipt check verdict=") > verdicts,
                     "the receipt check ends", 60)
            sent = sim.commands()[sent_before:]
            if sent != [90, 76]:
                fail("the check sent %r, not [90, 76]" % sent)
            # Move to Error is enabled now: an accent row below the check's.
            moved_down = lambda shot: (lambda b: b is not None and b[3] > by1 + 10)(app.accent(shot))
            shot = wait_shot(rig, "leftover_claim_checked_%d" % i, moved_down, "Move to Error is enabled", 30)
            bx0, by0, bx1, by1 = app.accent(shot)
            app.click_at_screen(bx0 + 40, by1 - 8)
            wait_message_box(rig, "leftover_claim_move_question_%d" % i, "the move question shows", 30)
            # No is the default of every move of a job file: Tab to Yes.
            rig.drive("key", KEY_TAB)
            rig.drive("key", KEY_SPACE)
            wait_for(lambda: len(os.listdir(errors)) == i + 1 if os.path.isdir(errors) else False,
                     "the job reaches the error folder", 30)
            app.wait_box_closed("after_move_%d" % i)
            ok("leftover claim %d moved to the error folder" % i)
        left_over = glob.glob(os.path.join(app_dir, "recovery", "*", "job.meta"))
        if len(left_over) != 1:
            fail("expected one job left in recovery, found %d" % len(left_over))
        app.stop()
        if sim.journal_text().count("receipt-open") != 0:
            fail("a receipt was opened:\n" + sim.journal_text())
    print("PASS")


if __name__ == "__main__":
    main()
