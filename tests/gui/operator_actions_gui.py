#!/usr/bin/env python3
"""A job whose close answer was lost, from the register to the operator, as
Zelvane.exe runs it under Wine against the native simulator over TCP.

operator_actions_gui.py --exe Zelvane.exe --driver zelvane-gui-driver.exe --sim <native zelvane-sim>
                        --prefix <build's Wine prefix> --work DIR

1. The headless bridge (--folder-bridge-real) prints a job; the simulator
   runs its close (56) but the answer is lost. The job stays in the job
   store's recovery area of the program's folder.
2. The tray application starts on the same folder: the unfinished-jobs
   indicator shows; a click on it opens the recovery card, and the window
   grows until the card shows all its rows (screenshot).
3. "Check receipt" sends commands 90 and 76 only (the simulator's journal);
   the card then reports the receipt closed (screenshot) and the job is
   resolvable: its record says closed_outcome_unknown.
4. The tray's X report (command 4015) prints one X report on the simulator.
Nothing is printed twice: one receipt opened and closed in the journal.
"""

import argparse
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_rig import GuiRig, fail, read_text, skip, tcp_settings_text, wait_for  # noqa: E402

WARNING_BACKGROUND = (253, 243, 224)  # the unfinished-jobs indicator (light theme)
ACCENT = (36, 71, 165)                # an enabled primary button
PANEL = (255, 255, 255)               # the recovery card
SCRIMMED_CAPTION = tuple(round(c * 0.68) for c in (254, 114, 0))  # the caption band under an overlay


def main():
    ap = argparse.ArgumentParser()
    for name in ("--exe", "--driver", "--sim", "--prefix", "--work"):
        ap.add_argument(name, required=True)
    a = ap.parse_args()
    if not os.path.exists(a.sim):
        skip("no native simulator at " + a.sim)

    with GuiRig(a.exe, a.driver, a.prefix, a.work) as rig:
        sim = rig.start_simulator(a.sim, "register-journal.log", extra=["--fault", "cmd=56 action=lost"])
        app = rig.app_dir
        os.makedirs(os.path.join(app, "input"))
        # The default relative input folder: both modes keep their job store
        # beside Zelvane.ini and take "input" beside it, never a store
        # inside the input folder.
        ini = "\n".join("inputFolder=input" if line.startswith("inputFolder=") else line
                        for line in tcp_settings_text(sim.port, app).split("\n"))
        rig.prepare_app(ini_text=ini)
        with open(os.path.join(app, "input", "sale.txt"), "w", encoding="utf-8") as f:
            f.write("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n")

        # 1. The headless bridge leaves the job waiting.
        headless = rig.launch("--folder-bridge-real", "Zelvane.ini", "--confirm-real-fiscal-receipt",
                              "--i-understand-this-will-print-fiscal-receipt", "--execute-real-action",
                              output="headless.out")
        wait_for(lambda: glob.glob(os.path.join(app, "recovery", "*", "job.meta")), "the job waits in recovery", 180)
        if glob.glob(os.path.join(app, "input", "work")) or glob.glob(os.path.join(app, "input", "recovery")):
            fail("the headless bridge made its job store inside the input folder")
        # The headless run ends by itself a minute after its last job;
        # killing the prefix's processes instead leaves the virtual
        # desktop half gone for the next program.
        try:
            headless.wait(timeout=240)
        except subprocess.TimeoutExpired:
            headless.kill()
            fail("the headless bridge did not end")
        if sim.journal_text().count("receipt-close") != 1:
            fail("the simulator did not close exactly one receipt:\n" + sim.journal_text())
        meta = glob.glob(os.path.join(app, "recovery", "*", "job.meta"))[0]

        # 2. The tray application shows the waiting job.
        rig.app = rig.launch()
        rig.wait_window()
        info = rig.find()
        # The window takes its final size once the start-up probe has read
        # the register (the blocker card of the waiting job): wait for
        # that, then for a screen that no longer changes.
        wait_for(lambda: "startup identity probe" in rig.log(), "the start-up probe ends")
        last = {}
        def pill_settled(s):
            r = rig.find()["rect"]
            same = last.get("data") == s.data and last.get("rect") == r
            last["data"], last["rect"] = s.data, r
            return same and s.bounds_of(r[0], r[1], r[0] + 600, r[1] + 900, WARNING_BACKGROUND) is not None
        shot = rig.shot_when("main_window_with_waiting_job", pill_settled, 15)
        info = rig.find()
        left, top = info["rect"][0], info["rect"][1]
        pill = shot.bounds_of(left, top, left + 600, top + 900, WARNING_BACKGROUND)
        if pill is None:
            fail("no unfinished-jobs indicator on the main window")
        x0, y0, x1, y1 = pill
        rig.drive("click", str((x0 + x1) // 2 - left), str((y0 + y1) // 2 - top))
        # The window grows (upwards, kept in the work area) until the card
        # shows all its rows: wait for the card, then read its place again.
        # The card's scrim dims the caption band; the start button (in
        # the accent too) is then dimmed, so the accent is the card's.
        def card_shown(s):
            r = rig.find()["rect"]
            dimmed = s.fraction(r[0] + 200, r[1] + 4, r[0] + 300, r[1] + 28, SCRIMMED_CAPTION, tolerance=8)
            return (dimmed > 0.9 and s.bounds_of(r[0], r[1], r[0] + 600, r[1] + 900, ACCENT) is not None and
                    s.fraction(r[0], r[1], r[0] + 400, r[1] + 900, PANEL, tolerance=2) >= 0.02)
        shot = rig.shot_when("recovery_card", card_shown, 15)
        info = rig.find()
        left, top = info["rect"][0], info["rect"][1]
        button = shot.bounds_of(left, top, left + 600, top + 900, ACCENT)
        if button is None or shot.fraction(left, top, left + 400, top + 900, PANEL, tolerance=2) < 0.02:
            fail("the recovery card is not shown")

        # 3. Check receipt: commands 90 and 76 only.
        before = len(sim.commands())
        bx0, by0, bx1, by1 = button
        rig.drive("click", str((bx0 + bx1) // 2 - left), str((by0 + by1) // 2 - top))
        wait_for(lambda: "preserved receipt check verdict=" in rig.log(), "the receipt check ends")
        sent = sim.commands()[before:]
        if sent != [90, 76]:
            fail("the check sent %r, not [90, 76]" % sent)
        if "preserved receipt check verdict=2" not in rig.log():
            fail("the check did not prove the receipt closed:\n" + rig.log()[-2000:])
        # The card repaints with the verdict: kept once the screen settles.
        last = {}
        def settled(s):
            same = last.get("data") == s.data
            last["data"] = s.data
            return same
        rig.shot_when("recovery_card_checked", settled, 15)
        if "lifecycleState=closed_outcome_unknown" not in read_text(meta):
            fail("the job's record does not say closed_outcome_unknown:\n" + read_text(meta))

        # 4. The tray's X report prints on the register.
        rig.drive("command", "4015")
        wait_for(lambda: "report-x" in sim.journal_text(), "the X report prints")
        if sim.journal_text().count("receipt-open") != 1 or sim.journal_text().count("receipt-close") != 1:
            fail("a receipt was printed twice:\n" + sim.journal_text())
        rig.stop_app()
    print("PASS")


if __name__ == "__main__":
    main()
