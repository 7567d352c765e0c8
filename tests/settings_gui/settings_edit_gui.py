#!/usr/bin/env python3
"""Editing the settings under Wine: every folder, receipt and application
setting is loaded, edited with the keyboard through the harness and saved;
the recorded ini must equal the unedited save with exactly the edits applied.
Also: invalid folders refuse the save, the language list re-texts the window,
the theme list repaints it, and screenshots of every page in the three
languages are left in WORK/screenshots.

Uses the harness and helpers of settings_window_gui.py. Needs an X display
(xvfb-run -a ctest ...), xdotool and ImageMagick; exits 77 without them.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
import settings_window_gui as gui  # noqa: E402
from gui_rig import Checks, wait_until, windows_path  # noqa: E402

SETTINGS = """# Zelvane test
[Bridge]
inputFolder=C:\\Shop\\In
outputFolder=C:\\Shop\\Out
errorFolder=C:\\Shop\\Err
logFolder=C:\\Shop\\Logs
inputMask=*.txt
outputExtension=.out
[DATECS]
connectionType=COM
comPort=COM3
[Application]
uiLanguage=en
uiTheme=light
"""


def read_ini(path):
    values = {}
    if not os.path.exists(path):
        return None
    section = ""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
                continue
            if "=" in line:
                key, value = line.split("=", 1)
                values[section + "." + key] = value
    return values


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "60", name], check=True)
        time.sleep(0.08)


def tabs(n):
    for _ in range(n):
        keys("Tab")


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    time.sleep(0.1)


def replace_field(text):
    keys("ctrl+a")
    if text:
        type_text(text)
    else:
        keys("BackSpace")


class Session:
    """One harness run on a page, with the pointer over the window (the X
    focus follows the pointer) and the focus at no control yet."""

    def __init__(self, args, prefix, f, name, page, *extra):
        self.h = gui.Harness(args, name, prefix)
        self.settings = os.path.join(self.h.out, "in.ini")
        with open(self.settings, "w", encoding="utf-8") as out:
            out.write(SETTINGS.replace("\n", "\r\n"))
        self.h.start("--page", str(page), "--language", "en", "--theme", "1", "--settings",
                     windows_path(self.settings), *extra)
        info, self.origin = gui.opened(self.h, f)
        gui.wait_pixel(args.work, self.origin[0] + 5, self.origin[1] + 20, gui.LIGHT["brand"])
        # A click on the page header (no control there) gives the window the
        # keyboard; the pointer stays over it, which the X focus follows.
        gui.click(self.origin[0] + 420, self.origin[1] + 30)
        time.sleep(0.8)

    def saved(self, timeout=20):
        if not self.h.wait_for("callback", timeout=timeout):
            return None
        # The harness logs the callback, then writes the file: wait until it reads whole.
        path = os.path.join(self.h.out, "saved.ini")
        values = [None]

        def whole():
            values[0] = read_ini(path)
            return values[0] and "Application.uiLanguage" in values[0]

        wait_until(whole, 5, 0.1)
        return values[0]

    def close(self):
        keys("Escape")
        self.h.wait_for("returned", timeout=15)
        self.h.finish()


def baseline(args, prefix, f):
    s = Session(args, prefix, f, "edit-baseline", 1)
    keys("Return")  # nothing focused: Enter saves
    values = s.saved()
    f(values is not None, "baseline: Enter with no control focused saves")
    s.close()
    return values or {}


def expect_edits(f, name, base, saved, edits):
    if saved is None:
        f(False, "%s: the edits are saved" % name)
        return
    for key, value in edits.items():
        f(saved.get(key) == value, "%s: %s=%s (%s)" % (name, key, value, saved.get(key)))
    others = {k: v for k, v in base.items() if k not in edits}
    changed = sorted(k for k, v in others.items() if saved.get(k) != v)
    f(not changed, "%s: nothing else changed (%s)" % (name, ", ".join(changed)))


def case_folders(args, prefix, f, base):
    s = Session(args, prefix, f, "edit-folders", 1)
    tabs(7)  # 1..5, 66, then the input folder (16)
    replace_field("D:\\Jobs\\In")
    tabs(2)  # 8, 20
    replace_field("*.inp")
    tabs(1)  # 17
    replace_field("D:\\Jobs\\Out")
    tabs(2)  # 9, 21
    replace_field(".res")
    tabs(1)  # 15
    keys("space")
    tabs(1)  # 18
    replace_field("D:\\Jobs\\Err")
    tabs(2)  # 10, 12
    keys("space", "Down", "Return")  # Archive input file
    tabs(2)  # 13, 14
    keys("space", "Down", "Return")  # Full
    tabs(1)  # 19
    replace_field("D:\\Jobs\\Logs")
    keys("Return")  # Enter in a field saves
    saved = s.saved()
    expect_edits(f, "folders", base, saved, {
        "Bridge.inputFolder": "D:\\Jobs\\In", "Bridge.inputMask": "*.inp",
        "Bridge.outputFolder": "D:\\Jobs\\Out", "Bridge.outputExtension": ".res",
        "Bridge.appendDateTimeToOutput": "true", "Bridge.errorFolder": "D:\\Jobs\\Err",
        "Bridge.successInputAction": "Archive", "Bridge.logFolder": "D:\\Jobs\\Logs",
        "Application.logMode": "Full"})
    s.close()


def case_receipt(args, prefix, f, base):
    s = Session(args, prefix, f, "edit-receipt", 2)
    tabs(7)  # 75
    keys("space", "Down", "Return")  # Substitute the default unit
    tabs(1)
    replace_field("pcs")
    tabs(1)
    replace_field("150")
    tabs(1)  # 79
    keys("space")
    tabs(2)  # 80 (now enabled), 81
    keys("space")
    tabs(1)  # 82 (now enabled)
    replace_field("https://example.test/promo")
    tabs(1)  # 83
    keys("space", "Down", "Return")  # 5 -> 6
    tabs(1)  # 105
    keys("space", "Down", "Return")  # Advertising text -> QR
    tabs(2)  # 6, 7
    keys("Return")  # Save
    saved = s.saved()
    edits = {"DATECS.unitMode": "Default", "DATECS.defaultUnit": "pcs", "DATECS.drawerImpulseMs": "150",
             "DATECS.advertisingEnabled": "true", "DATECS.advertisingQrEnabled": "true",
             "DATECS.advertisingQrData": "https://example.test/promo", "DATECS.advertisingQrSize": "6"}
    promo = [k for k in base if k.endswith("advertisingPromoOrder")]
    if promo:
        edits[promo[0]] = "advertising_then_qr"
    expect_edits(f, "receipt", base, saved, edits)
    s.close()


def window_titled(title, timeout=10):
    tree = lambda: subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return wait_until(lambda: '"%s"' % title in tree(), timeout, 0.3)


def case_application(args, prefix, f, base):
    s = Session(args, prefix, f, "edit-application", 4)
    ox, oy = s.origin
    tabs(7)  # 85
    keys("space", "Up", "Return")  # English -> Romanian
    f(window_titled("Setări"), "application: the language list re-texts the window title at once")
    tabs(1)  # 86
    keys("space", "Down", "Down", "Return")  # Dark
    seen = gui.wait_pixel(args.work, ox + 400, oy + 490, gui.DARK["navigation"])
    f(seen == gui.DARK["navigation"], "application: the theme list repaints the window dark (%s)" % (seen,))
    seen = gui.wait_pixel(args.work, ox + 100, oy + 400, gui.DARK["navigation"])
    f(seen == gui.DARK["navigation"], "application: the sidebar is dark too (%s)" % (seen,))
    shot(args, s.origin, "application-edited-dark-ro")
    for _ in range(5):  # 87..91
        tabs(1)
        keys("space")
    tabs(1)  # 92
    replace_field("45")
    for _ in range(5):  # 93..97
        tabs(1)
        keys("space")
    tabs(2)  # 6, 7
    keys("Return")
    saved = s.saved()
    edits = {"Application.uiLanguage": "ro", "Application.uiTheme": "dark",
             "Application.deviceNotFoundNotifyAfterSeconds": "45"}
    for key in ("minimizeToTray", "closeToTray", "runAtWindowsStartup", "startProcessingOnLaunch", "startMinimizedToTray",
                "showErrorNotifications", "includeInpContentInLogs", "autoCompleteOpenReceipt", "extendedOutError",
                "includeReceiptDetailsInOut"):
        full = [k for k in base if k.endswith("." + key)]
        if full:
            edits[full[0]] = "false" if base[full[0]] == "true" else "true"
    for full in [k for k in base if k.endswith(".startPaused")]:
        edits[full] = "false" if base[full] == "true" else "true"  # startProcessingOnLaunch flipped
    expect_edits(f, "application", base, saved, edits)
    s.close()


def case_invalid_folders(args, prefix, f):
    s = Session(args, prefix, f, "edit-invalid", 1)
    tabs(7)  # 16
    replace_field("")
    tabs(3)  # 8, 20, 17
    replace_field("")
    before = open(changed_shot(args, s.origin, "folders-invalid-before", None), "rb").read()
    keys("Return")
    f(gui.wait_box(args.work, *s.origin), "invalid folders: a box tells why")
    changed_shot(args, s.origin, "folders-invalid-box-en", before)
    f(s.h.find("callback") is None, "invalid folders: nothing is saved")
    keys("Return")  # dismisses the box
    gui.wait_box(args.work, *s.origin, shown=False)
    s.close()
    ret = s.h.find("returned")
    f(ret is not None and gui.fields(ret).get("saved") == "0", "invalid folders: the window returns unsaved")


def case_tcp_port_refused(args, prefix, f):
    """A TCP port of 70000 is refused on Save with a message, like the other
    bad values, and nothing is saved (kept as a screenshot)."""
    s = Session(args, prefix, f, "edit-tcp-port", 0, "--connection", "TCP")
    ox, oy = s.origin
    line = s.h.wait_for("port-field", timeout=10)
    f(line is not None, "tcp port: the network row shows its port field")
    if line:
        x, y = (int(v) for v in gui.fields(line)["at"].split(","))
        gui.click(ox + x, oy + y)
        replace_field("70000")
        before = open(changed_shot(args, s.origin, "tcp-port-typed-en", None), "rb").read()
        keys("Return")  # Enter in a field saves
        f(gui.wait_box(args.work, ox, oy), "tcp port: a box refuses 70000")
        path = changed_shot(args, s.origin, "tcp-port-70000-refused-en", before)
        f(s.h.find("callback") is None, "tcp port: 70000 is not saved")
        print("     kept " + path)
        keys("Return")  # dismisses the box
        gui.wait_box(args.work, ox, oy, shown=False)
    s.close()
    ret = s.h.find("returned")
    f(ret is not None and gui.fields(ret).get("saved") == "0", "tcp port: the window returns unsaved")


def screenshots(args):
    folder = os.path.join(args.work, "screenshots")
    os.makedirs(folder, exist_ok=True)
    return folder


def changed_shot(args, origin, name, before, timeout=15):
    """A screenshot taken once the window differs from `before` (when given)
    and has stopped changing."""
    return gui.changed_still(screenshots(args), name + ".png", (700, 560) + tuple(origin), before, timeout)


def shot(args, origin, name):
    return gui.grab(screenshots(args), name + ".png", (700, 560) + tuple(origin))


def case_screenshots(args, prefix, f):
    for language in ("ru", "ro", "en"):
        for page in range(5):
            name = "page%d-%s" % (page, language)
            h = gui.Harness(args, "shot-" + name, prefix)
            h.start("--page", str(page), "--language", language, "--quit-after", "6000")
            info, origin = gui.opened(h, f)
            gui.wait_pixel(args.work, origin[0] + 5, origin[1] + 20, gui.LIGHT["brand"])
            path = changed_shot(args, origin, name, None)
            f(os.path.exists(path), "screenshot %s" % name)
            h.finish()


def main():
    args, display = gui.start_run()
    gui.own_prefix(args)  # at 96 DPI, whatever another test left in the shared prefix
    f = Checks()
    base = baseline(args, args.wineprefix, f)
    cases = [("folders", lambda: case_folders(args, args.wineprefix, f, base)),
             ("receipt", lambda: case_receipt(args, args.wineprefix, f, base)),
             ("application", lambda: case_application(args, args.wineprefix, f, base)),
             ("invalid", lambda: case_invalid_folders(args, args.wineprefix, f)),
             ("tcp-port", lambda: case_tcp_port_refused(args, args.wineprefix, f)),
             ("screenshots", lambda: case_screenshots(args, args.wineprefix, f))]
    for name, run in cases:
        if args.only and args.only not in name:
            continue
        run()
    return gui.finish_run(args, display, f)


if __name__ == "__main__":
    sys.exit(main())
