#!/usr/bin/env python3
"""The settings window as the tray application opens it, under Wine.

Zelvane.exe is started without arguments on its own Xvfb display and copy
of the Wine prefix, with TCP settings for the native zelvane-sim. The
settings window is opened through the tray menu's Settings command (4006,
sent by zelvane-gui-driver) and driven with xdotool; the text of a message
box is read back through its Ctrl+C copy and the driver's clipboard reader.

--case test-sale: processing runs at launch as in a shop; the operator stops
    it, opens Settings, goes to the Testing page, fills the test sale and
    answers Yes. The register answers the sale late (a simulator delay), so
    the outcome is really awaited: closing the window is then refused with
    "Wait for the Testing Sell result..." (text 404). When the outcome
    arrives the page shows it and the window closes. The simulator's
    journal holds exactly one receipt: open, sale, payment, close.
--case advertising: on the Receipt appearance page "Edit lines..." opens the
    advertising lines editor; lines are added up to 10 (the 11th press adds
    nothing), one is edited, the promotion preview follows the lines
    (screenshot regions), Save writes them into Zelvane.ini.

Screenshots stay in the work folder. Exits 77 without Wine, Xvfb, xdotool,
ImageMagick, the prepared prefix or the native simulator.

    settings_tray_gui.py --case test-sale|advertising --exe Zelvane.exe
        --driver zelvane-gui-driver.exe --sim <native zelvane-sim>
        --prefix <build's Wine prefix> --work DIR
"""

import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_rig import FOCUS_RING, GuiRig, fail, read_text, skip, wait_for, wait_until, windows_path  # noqa: E402

# The settings window's client coordinates at 96 DPI (1 DIP = 1 pixel).
NAV_RECEIPT = (60, 151)
NAV_TESTING = (60, 191)
SAVE = (636, 532)
# Testing page: "Check cash register" (33), the sale form (fields 41, 42,
# 43) and "Sell item" (22).
TESTING_CHECK = (315, 130)
SALE_NAME = (423, 190)
SALE_PRICE = (423, 224)
SALE_QUANTITY = (286, 275)
SALE_DEPARTMENT = (440, 275)
SELL_BUTTON = (363, 438)
# ...and with the page scrolled to its end: the payment amount (47), "Cash"
# (30) once an amount is typed (its hint line is gone then) and, once paid
# (the exchange log one line longer), "Close receipt" (26).
PAYMENT_AMOUNT = (421, 139)
PAY_CASH = (284, 196)
CLOSE_RECEIPT = (300, 232)
# Receipt appearance page: the advertising switch (79), "Edit lines..." (80).
ADVERTISING_SWITCH = (352, 271)
EDIT_LINES = (423, 309)
# The advertising lines editor: the column where the plus of "Add line" (107)
# shows below the last row, and the promotion preview's lines.
ADD_PLUS_COLUMN = (222, 60, 242, 370)
LINE_LIST = (420, 200)
PREVIEW_LINES = (214, 450, 670, 487)
ACCENT = (36, 71, 165)
BRAND = (254, 114, 0)
# The sidebar's "Zelvane" title, left of its text: orange while nothing is
# over the window (a message box dims it); and the orange mark left of the
# selected page's name.
SIDEBAR_TITLE = (2, 4, 10, 40)
NAV_MARK_X = (13, 19)
# Where the first line's field is when the advertising editor opens (focused).
EDITOR_FIRST_LINE = (200, 90, 620, 135)

TEXT_404 = "Wait for the Testing Sell result. Settings cannot close until that result is shown."
SALE_TITLE = "Real fiscal sale"


def read_ini(path):
    values, section = {}, ""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if line.startswith("[") and line.endswith("]"):
                    section = line[1:-1]
                elif "=" in line and not line.startswith("#"):
                    key, value = line.split("=", 1)
                    values[section + "." + key] = value
    except OSError:
        pass
    return values


class SettingsUi:
    """The open settings window of the rig's Zelvane.exe."""

    def __init__(self, rig):
        self.rig = rig
        rig.drive("settings-wait", "30000", timeout=90)
        info = rig.drive("settings-find")[0]
        self.origin = tuple(int(v) for v in info["origin"].split(","))
        self.client = tuple(int(v) for v in info["client"].split(","))
        print("settings window at %s, client %s" % (self.origin, self.client))
        self.wait_plain("settings-shown", "the settings window shows on the screen")

    def at(self, xy):
        return self.origin[0] + xy[0], self.origin[1] + xy[1]

    # Keys, pointer moves and clicks reach the window in the order they are
    # sent, and it takes them in that order: one that follows another needs
    # no pause. What looks from outside (a screenshot, the clipboard, a driver
    # command) first waits until the window has taken them: settle(). No
    # "mousemove --sync" either: over the Wine desktop it waits about 15 s
    # when the pointer is already where it is sent.

    def click(self, xy):
        x, y = self.at(xy)
        self.rig.xdotool("mousemove", str(x), str(y), "click", "1")

    def settle(self):
        """Waits until the window has taken every key and click sent so far
        and painted after them (the driver's idle)."""
        self.rig.drive("idle", "20000", timeout=60)

    def shown(self, name, seconds=10):
        """The screenshot of what the window shows once it has taken the
        input sent so far: after settle(), the first that is the same as the
        one before (a paint reaches the screen a moment after the window
        has drawn it)."""
        self.settle()
        last = [None]

        def steady():
            shot = self.shot(name)
            same, last[0] = shot.data == last[0], shot.data
            return shot if same else None

        return wait_until(steady, seconds, 0.1) or self.shot(name)

    def shot_until(self, name, predicate, what, seconds=30):
        """Screenshots until `predicate(shot)` holds: that one; the script
        fails after `seconds`."""
        found = wait_until(lambda: (lambda shot: shot if predicate(shot) else None)(self.shot(name)), seconds)
        if not found:
            fail("timed out waiting until %s (%s.png)" % (what, name))
        return found

    def plain(self, shot):
        """Whether the window shows with nothing over it: its sidebar title is orange."""
        return shot.fraction(*self.region(shot, SIDEBAR_TITLE), BRAND) > 0.8

    def wait_plain(self, name, what="the message box closes"):
        """Waits until the window shows with no message box over it: the screenshot."""
        return self.shot_until(name, self.plain, what)

    def open_page(self, nav, name):
        """Clicks a page's name in the sidebar: the screenshot once the page shows."""
        self.click(nav)
        mark = (NAV_MARK_X[0], nav[1] - 6, NAV_MARK_X[1], nav[1] + 6)
        return self.shot_until(name, lambda shot: shot.fraction(*self.region(shot, mark), BRAND) > 0.8,
                               "the page shows (%s)" % name)

    def hover(self):
        """The pointer over the window's header: the X focus follows it."""
        x, y = self.at((420, 30))
        self.rig.xdotool("mousemove", str(x), str(y))

    def keys(self, *names):
        self.rig.xdotool("key", "--delay", "60", *names)

    def type(self, text):
        self.rig.xdotool("type", "--delay", "40", text)

    def replace_field(self, xy, text):
        self.click(xy)
        self.keys("ctrl+a")
        self.type(text)

    def box_text(self, expected, seconds=30):
        """The text of the message box shown over the window (its Ctrl+C
        copy) once it contains `expected`; fails after `seconds`."""
        seen = [""]

        def copied():
            self.rig.drive("clear-clipboard", check=False)
            self.hover()
            self.keys("ctrl+c")
            # A box copies its text when it takes the keys: once the window
            # has taken them the clipboard holds the copy, or no box was up.
            line = self.rig.drive("idle", "20000", ";", "clipboard", check=False, timeout=60)[-1]
            seen[0] = bytes.fromhex(line.get("clipboard-hex", "")).decode("utf-8", "replace")
            return seen[0] if seen[0] and expected in seen[0] else None

        end = time.time() + seconds
        while time.time() < end:
            text = copied()
            if text:
                return text
            time.sleep(0.5)  # the poll step of this wait for the box
        self.rig.screenshot("box-missing")
        fail("no message box with %r (last copy: %r)" % (expected, seen[0]))

    def exists(self):
        return self.rig.drive("settings-find", check=False)[0].get("hwnd") is not None

    def shot(self, name):
        return self.rig.screenshot(name)

    def region(self, shot, box):
        x0, y0, x1, y1 = box
        return self.origin[0] + x0, self.origin[1] + y0, self.origin[0] + x1, self.origin[1] + y1


def fiscal_effects(sim):
    return [kind for kind, _ in sim.entries() if kind in ("receipt-open", "sale", "payment", "receipt-close")]


def shop_settings(work, port, start_processing):
    folder = lambda name: windows_path(os.path.join(work, "shop", name))
    for name in ("in", "out", "error", "logs"):
        os.makedirs(os.path.join(work, "shop", name), exist_ok=True)
    return "\r\n".join([
        "# Zelvane test settings",
        "[Bridge]",
        "inputFolder=" + folder("in"), "inputMask=*.inp", "outputFolder=" + folder("out"),
        "errorFolder=" + folder("error"), "logFolder=" + folder("logs"), "successInputAction=Delete",
        "pollIntervalMs=200",
        "",
        "[DATECS]",
        "connectionType=TCP", "tcpHost=127.0.0.1", "tcpPort=%d" % port,
        "datecsOperatorNumber=1", "datecsOperatorPassword=9517",
        "",
        "[Application]",
        "uiLanguage=en", "uiTheme=light", "logMode=Normal",
        "startProcessingOnLaunch=%s" % ("true" if start_processing else "false"),
        "startMinimizedToTray=false", "minimizeToTray=false", "runAtWindowsStartup=false",
        "",
    ])


def app_log(work):
    return read_text(os.path.join(work, "shop", "logs", "zelvane_app.log"))


def run_register_test(ui, button, effect, sim):
    """Presses a register test, answers Yes and waits for the register's
    effect (journal) and the outcome box, which it closes."""
    ui.click(button)
    ui.box_text("REAL fiscal action")
    ui.keys("Return")
    wait_for(lambda: effect in fiscal_effects(sim), "the %s reached the register" % effect, 60)
    print("%s box: %r" % (effect, ui.box_text("Register test", seconds=30)))
    ui.keys("Return")
    ui.wait_plain("%s-closed" % effect)


def case_test_sale(args, rig, sim):
    rig.start_app(ini_text=shop_settings(args.work, sim.port, True))
    rig.wait_window()
    wait_for(lambda: "bridge armed after device admission" in app_log(args.work), "processing started at launch", 120)
    # The operator stops processing (tray Start/Stop) and opens Settings.
    rig.drive("command", "4002")
    wait_for(lambda: "bridge paused" in app_log(args.work), "processing stopped", 60)
    rig.drive("command", "4006")
    ui = SettingsUi(rig)
    ui.open_page(NAV_TESTING, "testing-page")
    # A check over the network reads the register's VAT rates for the form.
    ui.click(TESTING_CHECK)
    print("check box: %r" % ui.box_text("", seconds=40))
    ui.keys("Return")
    ui.wait_plain("testing-checked")

    ui.replace_field(SALE_NAME, "Wine test item")
    ui.replace_field(SALE_PRICE, "2,50")
    ui.replace_field(SALE_QUANTITY, "1")
    ui.replace_field(SALE_DEPARTMENT, "1")
    ui.shown("testing-filled")
    # The register takes 12 s over the sale (SYN meanwhile): the outcome is
    # awaited for that long.
    sim.control("fault cmd=49 action=delay ms=12000 syn=1")
    ui.click(SELL_BUTTON)
    question = ui.box_text(SALE_TITLE)
    if "Wine test item" not in question or "2.50" not in question:
        fail("the confirmation does not show the sale: %r" % question)
    ui.shot("testing-confirm")
    ui.keys("Return")  # Yes is the default button

    wait_for(lambda: 49 in sim.commands(), "the sale reached the register", 60)
    rig.drive("settings-close")
    ui.box_text(TEXT_404, seconds=8)
    ui.shot("testing-close-refused")
    ui.keys("Return")
    ui.wait_plain("testing-close-refused-closed")
    if not ui.exists():
        fail("the settings window closed while the test sale was awaited")

    # The outcome: shown as a box and in the page's check panel.
    result = ui.box_text(SALE_TITLE, seconds=60)
    print("outcome box: %r" % result)
    ui.shot("testing-outcome-box")
    ui.keys("Return")
    ui.wait_plain("testing-outcome")

    # The receipt is paid in cash and closed from the same page.
    ui.hover()
    ui.keys("End")  # the focus is on "Sell item": the page scrolls to its end
    ui.replace_field(PAYMENT_AMOUNT, "2.50")
    run_register_test(ui, PAY_CASH, "payment", sim)
    ui.hover()
    ui.keys("End")
    ui.shown("testing-paid")
    run_register_test(ui, CLOSE_RECEIPT, "receipt-close", sim)
    ui.shown("testing-closed")
    rig.drive("settings-close")
    rig.drive("settings-gone", "15000", timeout=60)

    # Not a wait before an action: a command sent late would reach the
    # register within this time, and the journal must show none.
    time.sleep(2.0)
    effects = fiscal_effects(sim)
    if effects != ["receipt-open", "sale", "payment", "receipt-close"]:
        fail("expected one receipt (open, sale, payment, close), the journal has %s" % effects)
    sales = [d for k, d in sim.entries() if k == "sale"]
    print("journal sale: %s" % sales[0])
    print("ok: the test sale printed one receipt through the tray application's bridge; "
          "closing was refused with text 404 until its outcome was shown")


def case_advertising(args, rig, sim):
    rig.start_app(ini_text=shop_settings(args.work, sim.port, False))
    rig.wait_window()
    ini_path = os.path.join(rig.app_dir, "Zelvane.ini")
    rig.drive("command", "4006")
    ui = SettingsUi(rig)
    ui.open_page(NAV_RECEIPT, "receipt-page")
    ui.click(ADVERTISING_SWITCH)
    ui.click(EDIT_LINES)  # the editor opens with line 1 focused
    ui.shot_until("editor-open", lambda shot: shot.bounds_of(*ui.region(shot, EDITOR_FIRST_LINE), FOCUS_RING,
                                                             tolerance=12) is not None, "the editor opens")

    def changed(a, b):
        return sum(1 for p, q in zip(a, b) if any(abs(x - y) > 40 for x, y in zip(p, q)))

    def preview(name, since=None):
        """The promotion preview's lines as the screen shows them: once they
        differ from `since` (the typing before shows), or after 10 s as they are."""
        lines = lambda shot: list(shot.pixels(*ui.region(shot, PREVIEW_LINES)))
        if since is None:
            return lines(ui.shot(name))
        return wait_until(lambda: (lambda now: now if changed(since, now) >= 50 else None)(lines(ui.shot(name))), 10) \
            or lines(ui.shot(name))

    def near(p, colour, tolerance=40):
        return all(abs(a - b) <= tolerance for a, b in zip(p, colour))

    def plus_of_add_button(shot):
        """Where "Add line" is while enabled: its accent-coloured plus, the
        lowest accent mark in its column (a row's outline crosses the whole
        column and is left out)."""
        x0, y0, x1, y1 = ui.region(shot, ADD_PLUS_COLUMN)
        rows = {y: [x for x in range(x0, x1) if near(shot.pixel(x, y), ACCENT)] for y in range(y0, y1)}
        marks = [y for y, xs in rows.items() if 1 <= len(xs) <= 12]
        if not marks:
            return None
        plus = [y for y in marks if y >= max(marks) - 14]
        xs = [x for y in plus for x in rows[y]]
        return (min(xs) + max(xs)) // 2 - ui.origin[0], (min(plus) + max(plus)) // 2 - ui.origin[1]

    def add_button(name):
        """"Add line" brought into the list's view with the wheel, or None.
        The first look needs no wait: each caller has seen the list as it is."""
        shot = ui.shot("%s-0" % name)
        for attempt in range(1, 9):
            at = plus_of_add_button(shot)
            if at is not None:
                return at
            x, y = ui.at(LINE_LIST)
            rig.xdotool("mousemove", str(x), str(y), "click", "--repeat", "4", "5")
            shot = ui.shown("%s-%d" % (name, attempt))
        return plus_of_add_button(shot)

    def line_count(shot, plus):
        """"Lines: n / 10" right of "Add line", on its row."""
        return list(shot.pixels(*ui.region(shot, (560, plus[1] - 8, 690, plus[1] + 8))))

    empty = preview("editor-empty")
    ui.type("Thank you for shopping")
    one = preview("editor-1", empty)
    if changed(empty, one) < 50:
        fail("the promotion preview does not show the first line")
    texts = ["Thank you for shopping"]
    for n in range(2, 11):
        at = add_button("editor-before-add-%d" % n)
        if at is None:
            fail("no enabled \"Add line\" with %d lines" % (n - 1))
        count_before = line_count(ui.shot("editor-add-%d" % n), at)
        ui.click(at)  # the new line takes the focus
        # The new line shows before anything is typed into it: its count
        # beside the button has changed (or the button is gone). Keys sent
        # at once could be taken before the click and go into the line
        # before it ("Line 7Line 8").
        if not wait_until(lambda: (lambda shot: (lambda now: now is None or changed(line_count(shot, now), count_before) > 5)(
                plus_of_add_button(shot)))(ui.shot("editor-added-%d" % n)), 10):
            fail("the line count does not change after \"Add line\" with %d lines (editor-added-%d.png)" % (n - 1, n))
        ui.settle()
        text = "Line %d" % n
        ui.type(text)
        if n == 2:
            two = preview("editor-2", one)
            if changed(one, two) < 50:
                fail("the promotion preview does not follow an added line")
            # Edit the line just added: the preview follows the longer text.
            ui.keys("ctrl+a")
            text = "Second line, edited to be much longer"
            ui.type(text)
            edited = preview("editor-2-edited", two)
            if changed(two, edited) < 50:
                fail("the promotion preview does not follow an edited line")
        texts.append(text)
    if add_button("editor-10") is not None:
        fail("\"Add line\" is still enabled with 10 lines")
    ui.click(at)  # where it was: an 11th press adds nothing
    ui.shown("editor-11th-press")

    ui.click(SAVE)
    saved = wait_for(lambda: (lambda v: v if v.get("DATECS.advertisingLineCount") == "10" else None)(read_ini(ini_path)),
                     "Zelvane.ini holds ten advertising lines", 30)
    for i, text in enumerate(texts, start=1):
        got = saved.get("DATECS.advertisingLine%dText" % i)
        if got != text:
            fail("advertisingLine%dText is %r, expected %r" % (i, got, text))
    if saved.get("DATECS.advertisingEnabled") != "true":
        fail("advertisingEnabled was not saved")
    print("saved: advertisingLineCount=10, lines %s" % [saved.get("DATECS.advertisingLine%dText" % i) for i in range(1, 11)])
    rig.drive("settings-close")
    rig.drive("settings-gone", "15000", timeout=60)
    print("ok: the advertising editor took ten lines and no more, its preview followed, Zelvane.ini holds them")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--case", required=True, choices=("test-sale", "advertising"))
    p.add_argument("--exe", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--emulator", default="wine")
    args = p.parse_args()
    if shutil.which("xdotool") is None:
        skip("xdotool not found")
    if not os.path.exists(args.sim):
        skip("no native zelvane-sim at %s (build the native tree first)" % args.sim)
    args.work = os.path.abspath(args.work)
    with GuiRig(args.exe, args.driver, args.prefix, args.work, emulator=args.emulator) as rig:
        sim = rig.start_simulator(args.sim, "journal.log", control=True)
        if args.case == "test-sale":
            case_test_sale(args, rig, sim)
        else:
            case_advertising(args, rig, sim)
    return 0


if __name__ == "__main__":
    sys.exit(main())
