#!/usr/bin/env python3
"""The settings window's register pages under Wine, against zelvane-sim.

Opens the harness with TCP settings that reach a native simulator, presses
"Check cash register" on the Cash register page and checks in the
simulator's journal that the register was read (and only read); opens the
Testing and Receipt appearance pages. Screenshots of the pages are
left in the work folder as artifacts. Exits 77 without an X display,
xdotool, ImageMagick or a Wine prefix.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

from gui_rig import Checks, wait_until, windows_path  # noqa: E402
from settings_window_gui import (Harness, changed_still, click, fields, opened, finish_run, own_prefix,  # noqa: E402
                                 start_run, wait_box)
from wine_desktop import Simulator  # noqa: E402

# Page 0 over the network, at 96 DPI: content card from x 196, y 12; the
# control column from 196 + 148; the check button's row under the address.
CHECK_BUTTON = (344 + 24, 12 + 74 + 38 + 38 + 16)
DIAGNOSTICS_BUTTON = (560, CHECK_BUTTON[1])  # beside it, in English
CANCEL = (532, 532)
TESTING_NAV = (60, 191)
RECEIPT_NAV = (60, 151)


def shot(work, name, before=None, timeout=15):
    """The screen once it differs from `before` (when given) and has stopped
    changing."""
    return changed_still(work, name, (1280, 1024, 0, 0), before, timeout)


def write_settings(path, port, logs):
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("# Zelvane test\n\n[Bridge]\nlogFolder=%s\n\n[DATECS]\nconnectionType=TCP\n"
                "tcpHost=127.0.0.1\ntcpPort=%d\n\n[Application]\nuiLanguage=en\n" % (logs, port))


def case_check_over_tcp(args, prefix, f):
    work = os.path.join(args.work, "check")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with Simulator(args.sim, os.path.join(work, "sim.out"), os.path.join(work, "journal.log")) as sim:
        settings = os.path.join(work, "Zelvane.ini")
        write_settings(settings, sim.port, windows_path(work))
        h = Harness(args, "register-check", prefix)
        h.start("--page", "0", "--settings", windows_path(settings))
        info, (ox, oy) = opened(h, f)
        before = open(shot(work, "page0-before.png"), "rb").read()
        click(ox + CHECK_BUTTON[0], oy + CHECK_BUTTON[1])
        wait_until(lambda: len(sim.commands()) >= 4, 40, 0.5)
        codes = sim.commands()  # what the register received, in order
        f(90 in codes, "check: the register's identity (90) was read over TCP (%s)" % codes[:8])
        f(all(c not in (48, 49, 53, 56, 60, 70) for c in codes), "check: nothing but reads reached the register")
        f(wait_box(work, ox, oy), "check: the result is shown in a box")
        result = open(shot(work, "page0-check-result.png", before), "rb").read()
        subprocess.run(["xdotool", "key", "Return"])
        wait_box(work, ox, oy, shown=False)
        card = open(shot(work, "page0-device-card.png", result), "rb").read()
        # The diagnostics report of that check: the build stamp, raw answers
        # with their fields apart, the long identity line kept in the box.
        click(ox + DIAGNOSTICS_BUTTON[0], oy + DIAGNOSTICS_BUTTON[1])
        f(wait_box(work, ox, oy), "check: the diagnostics report opens in a box")
        path = shot(work, "page0-diagnostics.png", card)
        print("     kept " + path)
        subprocess.run(["xdotool", "key", "Return"])
        wait_box(work, ox, oy, shown=False)
        card = open(shot(work, "page0-after-diagnostics.png", None), "rb").read()
        click(ox + TESTING_NAV[0], oy + TESTING_NAV[1])
        testing = open(shot(work, "page3-testing.png", card), "rb").read()
        click(ox + RECEIPT_NAV[0], oy + RECEIPT_NAV[1])
        shot(work, "page2-receipt.png", testing)
        click(ox + CANCEL[0], oy + CANCEL[1])
        ret = h.wait_for("returned")
        f(ret is not None and fields(ret).get("saved") == "0", "check: the window closes without saving")
        f(h.finish() == 0, "check: the harness exits cleanly")


def case_com_list_keeps_the_configured_port(args, prefix, f):
    """A configured port that Windows does not list stays selected as absent."""
    work = os.path.join(args.work, "com")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    settings = os.path.join(work, "Zelvane.ini")
    with open(settings, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("# Zelvane test\n\n[DATECS]\nconnectionType=COM\ncomPort=COM42\nbaudRate=115200\n\n"
                  "[Application]\nuiLanguage=en\n")
    h = Harness(args, "register-com", prefix)
    h.start("--page", "0", "--settings", windows_path(settings))
    info, (ox, oy) = opened(h, f)
    shot(work, "page0-com-absent.png")
    click(ox + CANCEL[0], oy + CANCEL[1])
    f(h.wait_for("returned") is not None, "com: the window closes")
    h.finish()


def main():
    args, display = start_run(simulator=True)
    own_prefix(args)
    f = Checks()
    case_check_over_tcp(args, args.wineprefix, f)
    case_com_list_keeps_the_configured_port(args, args.wineprefix, f)
    return finish_run(args, display, f)


if __name__ == "__main__":
    sys.exit(main())
