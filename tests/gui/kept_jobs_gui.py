#!/usr/bin/env python3
"""Kept jobs that name no register are left only on proof, as Zelvane.exe
runs them under Wine against the native simulator over TCP, in one language.

kept_jobs_gui.py --exe Zelvane.exe --driver zelvane-gui-driver.exe --sim <native zelvane-sim>
                 --prefix <build's Wine prefix> --work DIR --lang ru|ro|en

The kept jobs are claim files an earlier version left in the input folder:
the start-up pass keeps each as a job of unknown outcome that names no
register.
1. The register does not answer command 76, then answers it with an error:
   "Check receipt" says it could not confirm and "Move to Error and
   continue" stays disabled. The register answers "no document open": Move
   is enabled; Enter on its question (default No) moves nothing; Yes moves
   the job file to the error folder and processing starts.
2. Three kept jobs; the first and the second without their job file, and
   the second's folder holds a file of someone else's. The first: "Remove
   from the list" after the check, Enter on its question removes nothing, Yes
   removes it, and processing starts. The second: its removal fails, and the
   card shows the third; its check without an answer to 76 keeps Move
   disabled (and says nothing of processing stopped: it runs), the next one
   enables it, and the third is moved; the second is on the card again.
Screenshots of each state stay in the work folder. Nothing is printed.
"""

import argparse
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_rig import (GuiRig, fail, message_box_ring, read_text, skip, tcp_settings_text, wait_card,  # noqa: E402
                     wait_for, wait_message_box, wait_shot, wait_window_plain, windows_path)
from operator_road_gui import KEY_ENTER, KEY_SPACE, KEY_TAB, SALE, Road, ok  # noqa: E402


class KeptJobs(Road):
    def __init__(self, rig, sim, lang):
        super().__init__(rig, sim)
        self.lang = lang

    def start(self, start_on_launch=False):
        """Zelvane.exe in the test's language; processing not started."""
        text = tcp_settings_text(self.sim.port, self.dir, start_on_launch=start_on_launch)
        with open(self.path("Zelvane.ini"), "w", encoding="utf-8") as f:
            f.write(text.replace("uiLanguage=en", "uiLanguage=" + self.lang))
        self.rig.app = self.rig.launch()
        self.rig.wait_window()

    def leave_claims(self, *names):
        """Claim files of an earlier version: the start-up pass keeps them."""
        for name in names:
            with open(self.path("input", name + ".txt.zlv.processing"), "w", encoding="utf-8") as f:
                f.write(SALE)

    def start_with_kept_jobs(self, count):
        """Starts the program; returns once the start-up pass has kept the
        claims and the start-up probe has read the register."""
        migrated = self.rig.log().count("migrated=%d" % count)
        probes = self.rig.log().count("startup identity probe")
        self.start()
        wait_for(lambda: self.rig.log().count("migrated=%d" % count) > migrated, "the start-up pass keeps the claims",
                 60)
        wait_for(lambda: self.rig.log().count("startup identity probe") > probes, "the start-up probe ends", 60)

    def kept_in_store_order(self):
        """The kept jobs' folders in the order the program meets them (the
        system's listing order, which the card follows)."""
        listed = self.rig.drive("list", windows_path(self.path("recovery")))[0]["entries"]
        return [name for name in listed.split(",") if name]

    def job_file(self, job):
        """The job file of a kept job (its record's payloadPath, under Wine)."""
        record = read_text(self.path("recovery", job, "job.meta"))
        for line in record.splitlines():
            if line.startswith("payloadPath="):
                name = line.split("\\")[-1]
                return self.path("recovery", job, name)
        fail("the record of %s names no job file:\n%s" % (job, record))

    def click_move(self):
        """Clicks the card's bottom row: "Move to Error and continue", or
        "Remove from the list" for a job without its file."""
        button = self.accent(self.rig.screenshot("move_before"))
        bx0, _, _, by1 = button
        self.click_at_screen(bx0 + 40, by1 - 8)

    def open_card(self, name):
        """Clicks the unfinished-jobs indicator once the window shows it
        (it follows the start-up pass by a moment): the card."""
        shot = wait_shot(self.rig, name + "_indicator", lambda s: self.indicator(s) is not None,
                         "the unfinished-jobs indicator shows")
        x0, _, x1, y1 = self.indicator(shot)
        self.click_at_screen((x0 + x1) // 2, y1 - 8)
        return wait_card(self.rig, name)

    def check(self, name, verdict):
        shot = self.check_receipt(name)
        last = self.rig.log().rsplit("preserved receipt check verdict=", 1)[-1][:1]
        if last != str(verdict):
            fail("the check gave verdict %s, not %d:\n%s" % (last, verdict, self.rig.log()[-1500:]))
        return shot

    def answer_no_with_enter(self, name, what):
        wait_message_box(self.rig, name, what)
        self.rig.drive("key", KEY_ENTER)
        self.wait_box_closed(name + "_closed")

    def answer_yes(self, name, what):
        """Yes on the question shown; returns the places of its focus ring
        (on No, then on Yes), by which the box that follows it is told apart."""
        shot = wait_message_box(self.rig, name, what)
        on_no = message_box_ring(self.rig, shot)
        self.rig.drive("key", KEY_TAB)  # from the default No to Yes
        on_yes = message_box_ring(self.rig, wait_shot(
            self.rig, name + "_on_yes", lambda s: message_box_ring(self.rig, s) not in (None, on_no), "Tab reaches Yes"))
        self.rig.drive("key", KEY_SPACE)
        return on_no, on_yes

    def wait_next_box(self, name, rings, what):
        """Waits until a message box other than the question answered shows."""
        return wait_shot(self.rig, name, lambda s: message_box_ring(self.rig, s) not in (None, *rings), what)

    def wait_armed(self, more_than, what):
        self.wait_log_count("bridge armed after device admission", more_than, what, 120)


def no_proof_no_move(road):
    road.leave_claims("p1")
    road.start_with_kept_jobs(1)
    road.sim.control("fault cmd=76 action=noanswer count=*")
    shot = road.open_card("p1_card")
    if road.move_enabled(shot):
        fail("Move is enabled before any check (p1_card.png)")
    sent = len(road.sim.commands())
    shot = road.check("p1_no_answer", 3)
    if road.move_enabled(shot):
        fail("Move is enabled after a check whose 76 got no answer (p1_no_answer.png)")
    if set(road.sim.commands()[sent:]) != {90, 76}:
        fail("the check sent %r" % road.sim.commands()[sent:])
    ok("no answer to 76: the card could not confirm, Move stays disabled")

    road.sim.control("clear-faults")
    road.sim.control("fault cmd=76 action=error code=-111024 count=*")
    shot = road.check("p1_error_answer", 3)
    if road.move_enabled(shot):
        fail("Move is enabled after a check whose 76 was answered with an error (p1_error_answer.png)")
    ok("an error answer to 76: Move stays disabled")

    road.sim.control("clear-faults")
    shot = road.check("p1_no_document_open", 6)
    if not road.move_enabled(shot):
        fail("Move is disabled after a check that found no document open (p1_no_document_open.png)")
    ok("no document open on the connected register: Move is enabled")

    job = road.kept_in_store_order()[0]
    road.click_move()
    road.answer_no_with_enter("p1_move_question", "the move question is shown")
    if not os.path.isdir(road.path("recovery", job)) or road.files("error"):
        fail("Enter on the move question moved the job")
    wait_card(road.rig, "p1_card_after_no", "the card stays after No")
    ok("the move question defaults to No: Enter moves nothing")

    armed = road.rig.log().count("bridge armed after device admission")
    road.click_move()
    road.answer_yes("p1_move_question_yes", "the move question is shown again")
    wait_for(lambda: road.files("error") == ["p1.txt"], "the job file reaches the error folder", 30)
    road.wait_armed(armed + 1, "processing starts after the move")
    wait_for(lambda: not glob.glob(road.path("recovery", "*")), "the kept job leaves the store", 30)
    wait_window_plain(road.rig, "p1_moved_processing", "the card closes after the move")
    ok("Yes moves the job file to the error folder and processing starts")
    road.exit_app()


def no_card_that_cannot_be_left(road):
    road.leave_claims("k1", "k2", "k3")
    road.start_with_kept_jobs(3)
    first, second, third = road.kept_in_store_order()
    names = {job: os.path.basename(road.job_file(job)) for job in (first, second, third)}
    os.remove(road.job_file(first))
    os.remove(road.job_file(second))
    with open(road.path("recovery", second, "notes.txt"), "w", encoding="utf-8") as f:
        f.write("someone else's file\n")

    # The first: removed from the list after a check.
    shot = road.open_card("p2_first_card")
    if road.move_enabled(shot):
        fail("Remove is enabled before any check (p2_first_card.png)")
    shot = road.check("p2_first_checked", 6)
    if not road.move_enabled(shot):
        fail("Remove is disabled after a check that found no document open (p2_first_checked.png)")
    road.click_move()
    road.answer_no_with_enter("p2_remove_question", "the removal question is shown")
    if not os.path.isdir(road.path("recovery", first)):
        fail("Enter on the removal question removed the job")
    wait_card(road.rig, "p2_first_card_after_no", "the card stays after No")
    armed = road.rig.log().count("bridge armed after device admission")
    road.click_move()
    road.answer_yes("p2_remove_question_yes", "the removal question is shown again")
    wait_for(lambda: not os.path.exists(road.path("recovery", first)), "the first job leaves the store", 30)
    road.wait_armed(armed + 1, "processing starts after the removal")
    if road.files("error"):
        fail("the removal put something in the error folder: %r" % road.files("error"))
    ok("a kept job without its file: Remove after the check, No by default, then removed")

    # The second: its removal fails, and the third is reachable.
    shot = road.open_card("p2_second_card")
    shot = road.check("p2_second_checked", 6)
    if not road.move_enabled(shot):
        fail("Remove is disabled on the second job (p2_second_checked.png)")
    road.click_move()
    rings = road.answer_yes("p2_second_remove_question", "the second removal question is shown")
    road.wait_next_box("p2_removal_failed", rings, "the failed removal is reported")
    road.rig.drive("key", KEY_ENTER)
    road.wait_box_closed("p2_removal_failed_closed")
    if not os.path.exists(road.path("recovery", second, "notes.txt")):
        fail("the failed removal touched someone else's file")
    shot = wait_card(road.rig, "p2_third_card", "the card shows the job behind the failed one")
    if road.move_enabled(shot):
        fail("the card behind the failed removal offers Move before its check (p2_third_card.png)")
    # Processing runs meanwhile: a check without an answer does not say it
    # stays stopped (p2_third_no_answer.png).
    road.sim.control("fault cmd=76 action=noanswer count=*")
    shot = road.check("p2_third_no_answer", 3)
    road.sim.control("clear-faults")
    if road.move_enabled(shot):
        fail("Move is enabled on the third job after a check without an answer (p2_third_no_answer.png)")
    shot = road.check("p2_third_checked", 6)
    if not road.move_enabled(shot):
        fail("Move is disabled on the third job after its check (p2_third_checked.png)")
    road.click_move()
    road.answer_yes("p2_third_move_question", "the third job's move question is shown")
    wait_for(lambda: road.files("error") == [names[third]], "the third job reaches the error folder", 30)
    road.wait_box_closed("p2_third_moved")
    ok("a failed removal passes the job over: the job behind it is checked and moved")

    # The second is on the card again; once the foreign file is gone it is removed.
    road.open_card("p2_second_card_again")
    os.remove(road.path("recovery", second, "notes.txt"))
    road.check("p2_second_checked_again", 6)
    road.click_move()
    road.answer_yes("p2_second_remove_again", "the second removal question is shown again")
    wait_for(lambda: not glob.glob(road.path("recovery", "*")), "the store is empty", 30)
    wait_window_plain(road.rig, "p2_store_empty", "the card closes after the last removal")
    if road.files("error") != [names[third]]:
        fail("the error folder holds %r" % road.files("error"))
    ok("the passed-over job comes back and is removed; the store is empty")
    road.exit_app()


def main():
    ap = argparse.ArgumentParser()
    for name in ("--exe", "--driver", "--sim", "--prefix", "--work"):
        ap.add_argument(name, required=True)
    ap.add_argument("--lang", default="en", choices=("ru", "ro", "en"))
    ap.add_argument("--only", default="")
    a = ap.parse_args()
    if not os.path.exists(a.sim):
        skip("no native simulator at " + a.sim)
    with GuiRig(a.exe, a.driver, a.prefix, a.work) as rig:
        sim = rig.start_simulator(a.sim, "register-journal.log", control=True)
        rig.prepare_app(ini_text=tcp_settings_text(sim.port, rig.app_dir))
        road = KeptJobs(rig, sim, a.lang)
        for point, step in (("1", no_proof_no_move), ("2", no_card_that_cannot_be_left)):
            if a.only and point not in a.only.split(","):
                continue
            road.reset()
            step(road)
        if sim.count("receipt-open") != 0:
            fail("a receipt was opened:\n" + sim.journal_text())
    print("PASS")


if __name__ == "__main__":
    main()
