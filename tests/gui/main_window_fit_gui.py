#!/usr/bin/env python3
"""The main window's texts under Wine, measured and drawn by its own
Direct2D renderer and DirectWrite measurer (tests/gui/main_window_harness.cpp):
at 96 and 144 DPI every state the window can show, in the three languages
and both themes, has every text inside its box and the window, no two
panel texts over each other and every text at 4.5:1 or more against what it
is drawn on; the states that had texts cut or drawn over others are kept as
screenshots in every language and theme.

    main_window_fit_gui.py --harness main_window_harness.exe --driver zelvane-gui-driver.exe \
        --prefix <prepared prefix> --work <folder>
"""

import argparse
import os
import subprocess
import sys
import time

from gui_rig import Checks, GuiRig, Shot, windows_path

check = Checks()

# The states each screenshot shows: the counters with five digits and the
# button row, the no-answer advisory, the Z report blocker and its action,
# the job store blocker with its path, the recovery card (its job line with
# the register's short label), the 72-hour and the Z report stop notices
# with what becomes of the kept job, the open-receipt action button, the
# card of a kept job without its register after a check that read nothing
# and after one that found no document open, the cards of kept jobs without
# their file, the questions before a job leaves the list, and a check's
# Details whose raw register answer is one word wider than the card.
SHOT_STATES = ["idle", "advisory-device_no_answer", "blocker-z_report_required", "blocker-job_store_unavailable",
               "recovery-card-0", "stop-notice-72h", "stop-notice-z-report", "blocker-open_receipt",
               "recovery-card-no-register-3", "recovery-card-no-register-6", "recovery-card-file-gone",
               "recovery-card-no-job-file", "question-move-to-error", "question-remove-from-list",
               "details-long-raw-value"]
RUNS = [("ru", "light"), ("ru", "dark"), ("ro", "light"), ("ro", "dark"), ("en", "light"), ("en", "dark")]
CAPTION = (254, 114, 0)
SCRIMMED_CAPTION = tuple(round(c * 0.68) for c in CAPTION)
BACKGROUND = {"light": (245, 246, 248), "dark": (32, 32, 36)}


class Harness:
    def __init__(self, rig, exe, name):
        self.rig, self.exe = rig, exe
        self.out = os.path.join(rig.work, name)
        os.makedirs(self.out, exist_ok=True)
        self.proc = None

    def start(self, *args):
        out_win = windows_path(self.out)
        with open(os.path.join(self.out, "harness.out"), "ab") as log:
            self.proc = subprocess.Popen([self.rig.emulator, self.exe, "--out", out_win, *args], env=self.rig.env,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def events(self):
        try:
            with open(os.path.join(self.out, "events.log"), encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_for(self, predicate, timeout):
        end = time.time() + timeout
        while time.time() < end:
            for line in self.events():
                if predicate(line):
                    return line
            if self.proc.poll() is not None:
                break
            time.sleep(0.2)
        for line in self.events():
            if predicate(line):
                return line
        return None

    def finish(self, timeout=60):
        try:
            return self.proc.wait(timeout=timeout)
        except Exception:
            self.proc.kill()
            self.proc.wait()
            return -9


def fields(line):
    out = {}
    for part in line.split(" "):
        key, sep, value = part.partition("=")
        if sep:
            out[key] = value
    return out


def fit_report(rig, exe, dpi):
    h = Harness(rig, exe, "fit-%d" % dpi)
    h.start("--fit-report", "1")
    done = h.wait_for(lambda l: " fit-done " in l + " ", timeout=240)
    check(done is not None, "%d DPI: the fit report ends" % dpi)
    opened = h.wait_for(lambda l: " open " in l, timeout=1)
    check(opened is not None and fields(opened).get("dpi") == str(dpi),
          "%d DPI: the harness window reads %d DPI (%s)" % (dpi, dpi, opened))
    reports = [l for l in h.events() if l.split(" ")[1:2] == ["fit"]]
    expected = int(fields(done).get("states", "0")) if done else -1
    check(len(reports) == expected and expected > 200,
          "%d DPI: every state, language and theme measured (%d of %d)" % (dpi, len(reports), expected))
    misfits = [l.split(" ", 2)[2] for l in h.events() if l.split(" ")[1:2] == ["misfit"]]
    for m in misfits[:60]:
        print("     " + m)
    check(not misfits, "%d DPI: every text fits, stays apart and reads at 4.5:1 (%d do not)" % (dpi, len(misfits)))
    check(h.finish() == 0, "%d DPI: the fit report's harness ends with 0" % dpi)


def painted_shot(rig, path, rect, theme):
    """Screenshots until the window's region is painted and stable."""
    x, y, w, hgt = rect
    last = None
    end = time.time() + 15
    while time.time() < end:
        full = rig.screenshot("_probe")
        # The caption band's left end (no overlay card covers it), dimmed
        # under an overlay's scrim.
        region = (x + 2, y + 4, x + 12, y + 14)
        caption = max(full.fraction(*region, CAPTION), full.fraction(*region, SCRIMMED_CAPTION, tolerance=8))
        signature = full.data[:]
        if caption > 0.9 and signature == last:
            break
        last = signature
        time.sleep(0.2)
    subprocess.run(["convert", full.path, "-crop", "%dx%d+%d+%d" % (w, hgt, x, y), "+repage", path], check=True)
    return Shot(path), caption


def screenshots(rig, exe, dpi, runs, states):
    shots = ["%s:%s:%s" % (s, lang, theme) for lang, theme in runs for s in states]
    h = Harness(rig, exe, "shots-%d" % dpi)
    h.start("--shots", ",".join(shots))
    for index, item in enumerate(shots):
        state, lang, theme = item.split(":")
        line = h.wait_for(lambda l: (" shown index=%d " % index) in l, timeout=60)
        check(line is not None, "%d DPI: %s shown" % (dpi, item))
        if line is None:
            break
        rect = tuple(int(v) for v in fields(line)["rect"].split(","))
        name = "main-window-%d-%s-%s-%s.png" % (dpi, lang, theme, state)
        shot, caption = painted_shot(rig, os.path.join(rig.work, name), rect, theme)
        check(caption > 0.9, "%d DPI: %s painted (kept as %s)" % (dpi, item, name))
        check(abs(shot.width - round(560 * dpi / 96)) <= 1, "%d DPI: %s is 560 DIP wide" % (dpi, item))
        open(os.path.join(h.out, "next-%d" % index), "w").close()
    check(h.wait_for(lambda l: " shots-done" in l, timeout=30) is not None, "%d DPI: every shot shown" % dpi)
    check(h.finish() == 0, "%d DPI: the screenshots' harness ends with 0" % dpi)
    try:
        os.remove(os.path.join(rig.work, "_probe.png"))
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--harness", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--emulator", default="wine")
    args = ap.parse_args()
    for dpi in (96, 144):
        work = os.path.join(args.work, "dpi-%d" % dpi)
        with GuiRig(args.harness, args.driver, args.prefix, work, dpi=dpi, emulator=args.emulator or "wine") as rig:
            harness = os.path.abspath(args.harness)
            fit_report(rig, harness, dpi)
            if dpi == 96:
                screenshots(rig, harness, dpi, RUNS, SHOT_STATES)
            else:
                screenshots(rig, harness, dpi, [("ru", "dark"), ("ro", "light"), ("en", "dark")],
                            ["idle", "blocker-job_store_unavailable", "stop-notice-72h"])
    return check.exit_code()


if __name__ == "__main__":
    sys.exit(main())
