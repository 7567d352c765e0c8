#!/usr/bin/env python3
"""Zelvane.exe's main window under Wine: it shows at the bottom right of the
taskbar's monitor, paints its regions in the theme's colours at the DPI of
the prefix in every language (the uiTheme setting over the Windows one),
with the card of the register that does not answer (there is no register
on COM3), moves by its caption band, minimises by its button, shows and
dismisses the overlay message box by keys and clicks, hides on WM_CLOSE,
paints again when the tray icon shows it, and ends with 0 by the tray menu's Exit;
today's counters come back after a start that rotates a log of today's records.

    main_window_gui.py --exe Zelvane.exe --driver zelvane-gui-driver.exe \
        --prefix <prepared prefix> --work <folder> --case light-96|dark-144

Screenshots of each state stay in the work folder.
"""

import argparse
import datetime
import os
import sys

from gui_rig import Checks, GuiRig, wait_until, windows_path

CAPTION = (254, 114, 0)
ACCENT = (36, 71, 165)
THEMES = {
    # background, muted (idle dot, counter labels), primary text
    "light": {"bg": (245, 246, 248), "dot": (96, 103, 114), "card": (255, 255, 255), "warning": (253, 243, 224)},
    "dark": {"bg": (32, 32, 36), "dot": (156, 162, 172), "card": (52, 52, 59), "warning": (58, 49, 31)},
}
CASES = {
    # Windows theme, DPI, runs: language, the uiTheme setting, the theme it gives
    "light-96": ("light", 96, [("en", "system", "light"), ("ru", "dark", "dark"), ("ro", "light", "light")]),
    "dark-144": ("dark", 144, [("ru", "system", "dark"), ("ro", "light", "light"), ("en", "dark", "dark")]),
}
CMD_EXIT = "4007"  # the tray menu's Exit
TRAY_CALLBACK = "0x8002"  # WM_APP+2
NIN_SELECT_ICON_1 = "0x10400"  # version 4: the event in the low word, the icon id in the high word
CONTEXT_MENU_ICON_1 = "0x1007B"  # WM_CONTEXTMENU from icon 1
ADVISORY_POLL = "device advisory poll:"

check = Checks()


class Window:
    """The main window's screen rectangle and the DIP-to-screen mapping."""

    def __init__(self, info, scale):
        self.left, self.top, self.right, self.bottom = info["rect"]
        self.scale = scale

    def at(self, x, y):
        return self.left + x * self.scale, self.top + y * self.scale

    def region(self, l, t, r, b):
        x0, y0 = self.at(l, t)
        x1, y1 = self.at(r, b)
        return x0, y0, x1, y1


def card_painted(shot, win, theme, layout):
    """Whether the no-answer card under the device lines is painted."""
    card_top = max(layout["title"][3], layout["device"][3], layout["start"][3]) + 12
    return shot.fraction(*win.region(19, card_top + 8, 24, card_top + 22), THEMES[theme]["warning"]) > 0.9


def check_painted(rig, shot, win, theme, layout, language, tag, background_right=None):
    colours = THEMES[theme]
    w_dip = (win.right - win.left) / win.scale
    background_right = w_dip - 4 if background_right is None else background_right
    mini = layout["minimize"]
    check(shot.fraction(*win.region(260, 4, mini[0] - 4, 28), CAPTION) > 0.95, f"{tag}: caption band is orange")
    check(shot.fraction(*win.region(mini[0] + 4, 4, mini[0] + 14, 28), CAPTION) > 0.9,
          f"{tag}: the minimise button shares the band")
    height = float(layout["height"])
    check(shot.fraction(*win.region(4, height - 12, background_right, height - 3), colours["bg"]) > 0.95,
          f"{tag}: background {colours['bg']}")
    dot = layout["dot"]
    cx, cy = win.at((dot[0] + dot[2]) / 2, (dot[1] + dot[3]) / 2)
    check(shot.fraction(cx - 1, cy - 1, cx + 2, cy + 2, colours["dot"], tolerance=10) > 0.9,
          f"{tag}: idle status dot {colours['dot']}")
    start = layout["start"]
    check(shot.fraction(*win.region(start[0] + 6, start[1] + 10, start[0] + 16, start[3] - 10), ACCENT) > 0.9,
          f"{tag}: start button in the accent blue")
    # One advisory card under the device lines: the register does not answer.
    card_top = max(layout["title"][3], layout["device"][3], layout["start"][3]) + 12
    check(shot.fraction(*win.region(19, card_top + 8, 24, card_top + 22), colours["warning"]) > 0.9,
          f"{tag}: the no-answer card in {colours['warning']}")
    text = shot.differing(*win.region(26, card_top + 6, w_dip - 26, card_top + 24), colours["warning"])
    check(text > 40 * win.scale, f"{tag}: the no-answer card's text drawn in {language} ({text} pixels)")
    title = layout["title"]
    drawn = shot.differing(*win.region(title[0], title[1], title[2], title[3]), colours["bg"])
    check(drawn > 40 * win.scale, f"{tag}: status title drawn in {language} ({drawn} pixels)")
    tile = layout["tile0"]
    label = shot.differing(*win.region(tile[0], tile[1] + 26, tile[2], tile[3]), colours["bg"])
    check(label > 20 * win.scale, f"{tag}: counter label drawn in {language} ({label} pixels)")


def tray_menu(rig, tag):
    """The tray menu, opened as the icon's right click would, kept as a
    screenshot (the register submenu's label carries only the menu's own
    arrow), then closed by Escape."""
    x, y = 560, 160
    rig.drive("post", TRAY_CALLBACK, str(x | (y << 16)), CONTEXT_MENU_ICON_1)
    menu = {}
    shown = wait_until(lambda: menu.update(rig.drive("menu")[0]) or menu.get("menu") == "shown", 10)
    check(shown, f"{tag}: the tray menu opens")
    if not shown:
        return
    left, top, right, bottom = (int(v) for v in menu["rect"].split(","))
    shot = rig.screenshot(f"{tag}-tray-menu")
    check(shot.differing(left, top, right, bottom, shot.pixel(left + 2, bottom - 2)) > 200,
          f"{tag}: the tray menu's items drawn")
    rig.xdotool("mousemove", str(left + 4), str(bottom - 4))
    rig.xdotool("key", "Escape")
    check(wait_until(lambda: rig.drive("menu")[0].get("menu") == "none", 10), f"{tag}: Escape closes the tray menu")


def overlay_and_frame(rig, win, theme, layout, tag):
    colours = THEMES[theme]
    # The About box as an overlay: dimmed panel, the card with its brand band.
    scrim = tuple(round(c * 0.68) for c in CAPTION)
    mini = layout["minimize"]
    dimmed = lambda s: s.fraction(*win.region(mini[0] + 4, 4, mini[0] + 14, 28), scrim, tolerance=8) > 0.9
    undimmed = lambda s: s.fraction(*win.region(mini[0] + 4, 4, mini[0] + 14, 28), CAPTION) > 0.9
    rig.drive("command", "4013")
    shot = rig.shot_when(f"{tag}-about", dimmed)
    check(shot.fraction(*win.region(mini[0] + 4, 4, mini[0] + 14, 28), scrim, tolerance=8) > 0.9,
          f"{tag}: the scrim dims the caption band")
    w_dip = (win.right - win.left) / win.scale
    h_dip = (win.bottom - win.top) / win.scale
    band = shot.bounds_of(*win.region(20, 20, w_dip - 20, h_dip - 20), CAPTION)
    check(band is not None and band[2] - band[0] > 300 * win.scale, f"{tag}: the box's brand band")
    ok_button = shot.bounds_of(*win.region(20, 20, w_dip - 20, h_dip - 20), ACCENT if theme == "light"
                               else (126, 160, 242))
    check(ok_button is not None, f"{tag}: the box's default button")
    if band:
        check(shot.fraction(band[0] + 4, band[3] + 4, band[0] + 10, band[3] + 10, colours["card"]) > 0.9,
              f"{tag}: the card in {colours['card']}")
    rig.drive("key", "0x1B")  # Escape
    shot = rig.shot_when(f"{tag}-about-escaped", undimmed)
    check(shot.fraction(*win.region(mini[0] + 4, 4, mini[0] + 14, 28), CAPTION) > 0.9,
          f"{tag}: Escape closed the box")
    if ok_button:
        # Again, closed by a click on its button.
        rig.drive("command", "4013")
        check(dimmed(rig.shot_when(f"{tag}-about-again", dimmed)), f"{tag}: the box shows again")
        cx = (ok_button[0] + ok_button[2]) // 2 - win.left
        cy = (ok_button[1] + ok_button[3]) // 2 - win.top
        rig.drive("click", str(cx), str(cy))
        shot = rig.shot_when(f"{tag}-about-clicked", undimmed)
        check(shot.fraction(*win.region(mini[0] + 4, 4, mini[0] + 14, 28), CAPTION) > 0.9,
              f"{tag}: a click on OK closed the box")

    # Dragging the band moves the window.
    before = rig.find()["rect"]
    x, y = win.at(120, 14)
    rig.xdotool("mousemove", str(int(x)), str(int(y)))
    rig.xdotool("mousedown", "1")
    rig.xdotool("mousemove", str(int(x - 30)), str(int(y - 30)))
    rig.xdotool("mousemove", str(int(x - 60)), str(int(y - 60)))
    rig.xdotool("mouseup", "1")
    moved = wait_until(lambda: rig.find()["rect"][:2] == (before[0] - 60, before[1] - 60), 5)
    check(moved, f"{tag}: the caption band drags the window ({before[:2]} -> {rig.find()['rect'][:2]})")
    rig.screenshot(f"{tag}-moved")

    # The tooltip under the minimise button, 8 pixels below the band.
    win = Window(rig.find(), win.scale)
    cx, cy = (mini[0] + mini[2]) / 2 * win.scale, (mini[1] + mini[3]) / 2 * win.scale
    # The pointer itself goes there, not only a posted move: after the drag
    # it rests on the caption band, outside the client area, and the leave
    # tracking the move starts would hide the tip as soon as it looked.
    rig.xdotool("mousemove", str(int(win.left + cx)), str(int(win.top + cy)))
    rig.drive("move", str(int(cx)), str(int(cy)))
    tip = {}
    wait_until(lambda: tip.update(rig.drive("tooltip")[0]) or tip.get("tooltip") == "shown", 5)
    if tip.get("tooltip") == "shown":
        # Anchored at the button's centre, 8 pixels below the band (Wine's
        # tooltip frame may shift it by a pixel).
        left, top = (int(v) for v in tip["rect"].split(",")[:2])
        want_x = win.left + int((mini[0] + mini[2]) / 2 * win.scale)
        want_y = win.top + int(mini[3] * win.scale) + 8
        check(abs(top - want_y) <= 2 and abs(left - want_x) <= 2,
              f"{tag}: the tooltip sits under the minimise button, 8 pixels below the band ({tip['rect']})")
    else:
        check(False, f"{tag}: the tooltip shows over the minimise button")
    rig.screenshot(f"{tag}-tooltip")
    away = win.at(300, 150)
    rig.xdotool("mousemove", str(int(away[0])), str(int(away[1])))
    rig.drive("move", str(int(win.scale * 300)), str(int(win.scale * 150)))
    check(wait_until(lambda: rig.drive("tooltip")[0].get("tooltip") == "none", 5), f"{tag}: the tooltip hides")

    # The minimise button.
    rig.drive("click", str(int(cx)), str(int(cy)))
    check(wait_until(lambda: rig.find()["iconic"] == "1", 5), f"{tag}: the minimise button minimises")
    rig.drive("post", "0x112", "0xF120", "0")  # SC_RESTORE
    check(wait_until(lambda: rig.find()["iconic"] == "0", 5), f"{tag}: restored")


def counters_after_restart(rig):
    """Today's counters come back when a start rotates a log of today's
    records (5 MiB and more), and again at the start after it."""
    today = datetime.date.today().isoformat()
    logs = os.path.join(rig.app_dir, "logs")
    os.makedirs(logs, exist_ok=True)
    record = ("---\r\nlogKind=NormalJobSummary\r\norigin=folder-bridge\r\nfinalStatus=%s\r\n"
              "timestampUtcMs=" + today + "T08:00:00.000Z\r\n")
    parts, size, count = [], 0, 0
    while size <= 5 * 1024 * 1024:
        text = record % ("Refused" if count % 10 == 0 else "Success")
        parts.append(text)
        size += len(text)
        count += 1
    with open(os.path.join(logs, "zelvane_app.log"), "wb") as f:
        f.write("".join(parts).encode("ascii"))
    failed = (count + 9) // 10
    expected = "startup: today's jobs finished=%d succeeded=%d cancelled=0 failed=%d" % (count, count - failed, failed)
    for start in (1, 2):
        rig.start_app({"uiLanguage": "en"})
        rig.wait_window()
        found = wait_until(lambda: expected in rig.log(), 30)
        if datetime.date.today().isoformat() == today:  # past midnight the count is another day's
            check(found, "start %d after the rotation: %r in the log" % (start, expected))
        check(os.path.exists(os.path.join(logs, "zelvane_app.log.1")), "the first start rotated the log")
        code = rig.stop_app()
        check(code == 0, "start %d after the rotation: exit code %s" % (start, code))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    ap.add_argument("--emulator", default="wine")
    args = ap.parse_args()
    theme, dpi, runs = CASES[args.case]
    scale = dpi / 96.0
    with GuiRig(args.exe, args.driver, args.prefix, args.work, dpi=dpi, light_theme=theme == "light",
                emulator=args.emulator or "wine") as rig:
        res = rig.drive("icons", windows_path(args.exe))[0]
        check(all(res.get(f"icon{i}") == "1" for i in (101, 201, 202, 203, 204)), f"icon resources {res}")
        check(res.get("manifest") == "1", "the manifest asks for common controls 6")
        for index, (language, ui_theme, shown_theme) in enumerate(runs):
            tag = f"{args.case}-{language}"
            before = len(rig.log())
            rig.start_app({"uiLanguage": language, "uiTheme": ui_theme})
            rig.wait_window()
            # The window grows by the card once the first advisory poll
            # (right after start-up) has found no register.
            check(wait_until(lambda: ADVISORY_POLL in rig.log()[before:], 30), f"{tag}: the advisory poll ran")
            check("unclean shutdown" not in rig.log()[before:], f"{tag}: started after a clean shutdown")
            layout = rig.layout(560, language, advisories=1)
            # The window grows by the card and paints it: wait for that.
            shot = rig.shot_when(tag, lambda s: card_painted(s, Window(rig.find(), scale), shown_theme, layout), 15)
            info = rig.find()
            check(info["visible"] == "1" and info["title"].startswith("Zelvane"), f"{tag}: window shown, titled")
            check(info["dpi"] == dpi, f"{tag}: window DPI {info['dpi']}")
            win = Window(info, scale)
            width_px = win.right - win.left
            check(width_px == int(560 * scale), f"{tag}: width {width_px} = 560 DIPs")
            check(win.right == GuiRig.DESKTOP[0] - int(16 * scale) and win.bottom <= GuiRig.DESKTOP[1],
                  f"{tag}: placed at the bottom right ({info['rect']})")
            check_painted(rig, shot, win, shown_theme, layout, language, tag)
            tray_menu(rig, tag)
            if index == 0:
                overlay_and_frame(rig, win, shown_theme, layout, tag)
            # WM_CLOSE hides the window to the tray; the program goes on.
            rig.drive("close")
            check(wait_until(lambda: rig.find()["visible"] == "0", 5) and rig.app.poll() is None,
                  f"{tag}: WM_CLOSE hides the window to the tray")
            # The hidden window gives up its render target; shown again from
            # the tray icon, it paints as before with a new one.
            rig.drive("post", TRAY_CALLBACK, "0", NIN_SELECT_ICON_1)
            check(wait_until(lambda: rig.find()["visible"] == "1", 5), f"{tag}: the tray icon shows the window again")
            win = Window(rig.find(), scale)
            shot = rig.shot_when(f"{tag}-shown-again", lambda s: card_painted(s, win, shown_theme, layout))
            # The balloon of the hide may still cover the window's bottom
            # right corner: the background is checked on the left half.
            check_painted(rig, shot, win, shown_theme, layout, language, f"{tag} shown again",
                          background_right=(win.right - win.left) / win.scale / 2)
            code = rig.stop_app()
            check(code == 0, f"{tag}: exit code {code} after the tray menu's Exit")
        if args.case == "light-96":
            counters_after_restart(rig)
    return check.exit_code()


if __name__ == "__main__":
    sys.exit(main())
