#!/usr/bin/env python3
"""The settings window under Wine, driven through its test harness.

Each case starts settings_window_harness.exe with its options, waits for the
window, clicks with xdotool, probes the screen with ImageMagick and reads the
harness's record (events.log). Needs an X display (xvfb-run -a ctest ...);
exits 77 without one or without xdotool and ImageMagick.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from gui_rig import Checks, skip, wait_until, windows_path  # noqa: E402
from wine_desktop import copy_prefix, private_display, wine_env  # noqa: E402

LIGHT = {"brand": (254, 114, 0), "navigation": (255, 255, 255), "selected": (252, 228, 204),
         "window": (245, 246, 248), "accent": (36, 71, 165), "subtle": (237, 238, 242), "muted": (96, 103, 114)}
DARK = {"brand": (254, 114, 0), "navigation": (43, 43, 49), "selected": (63, 36, 22),
        "window": (32, 32, 36), "accent": (126, 160, 242), "subtle": (52, 52, 59), "muted": (156, 162, 172)}


class Harness:
    def __init__(self, args, name, prefix):
        self.args = args
        self.name = name
        self.prefix = prefix
        self.out = os.path.join(args.work, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.env = wine_env(prefix)
        self.proc = None

    def start(self, *options):
        cmd = [self.args.emulator, self.args.harness, "--out", windows_path(self.out)] + list(options)
        self.proc = subprocess.Popen(cmd, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def events(self):
        path = os.path.join(self.out, "events.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def find(self, word):
        for line in self.events():
            parts = line.split(" ", 2)
            if len(parts) >= 2 and parts[1] == word:
                return line
        return None

    def wait_for(self, word, timeout=40):
        """The first record of `word`, waited for while the harness runs
        (and a moment after it ended); None if none came."""
        line = wait_until(lambda: self.find(word) or self.proc.poll() is not None, timeout, 0.1)
        if line is True:
            time.sleep(0.2)
            return self.find(word)
        return line or None

    def time_of(self, word):
        line = self.find(word)
        return int(line.split(" ", 1)[0]) if line else None

    def finish(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


def fields(line):
    return dict(re.findall(r"(\S+)=(\S+)", line or ""))


def screen_pixel(work, x, y):
    shot = os.path.join(work, "shot.png")
    subprocess.run(["import", "-window", "root", shot], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = subprocess.run(["convert", shot, "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:"],
                          capture_output=True, text=True).stdout.strip()
    m = re.search(r"\((\d+),(\d+),(\d+)", text)
    return tuple(int(v) for v in m.groups()) if m else None


def wait_pixel(work, x, y, colour, timeout=15):
    """The screen's pixel at x, y once it is `colour`, or the last one seen."""
    seen = [None]

    def matches():
        seen[0] = screen_pixel(work, x, y)
        return seen[0] == colour

    wait_until(matches, timeout, 0.3)
    return seen[0]


def grab(work, name, crop):
    """A screenshot of the crop (W, H, X, Y) of the screen into work/name."""
    shot = os.path.join(work, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % crop, "+repage", shot],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return shot


def wait_still(work, name, crop, timeout=15):
    """Screenshots of the crop until two in a row are the same picture (the
    window has finished painting); the last one is kept as work/name."""
    deadline = time.time() + timeout
    previous = None
    while time.time() < deadline:
        shot = grab(work, name, crop)
        with open(shot, "rb") as f:
            data = f.read()
        if previous is not None and data == previous:
            return shot
        previous = data
        time.sleep(0.2)
    return grab(work, name, crop)


def changed_still(work, name, crop, before=None, timeout=15):
    """wait_still, once the crop differs from the picture `before` (the
    bytes of an earlier screenshot, when given)."""
    deadline = time.time() + timeout
    path = None
    while time.time() < deadline:
        path = wait_still(work, name, crop, timeout=max(1, deadline - time.time()))
        if before is None or open(path, "rb").read() != before:
            break
        time.sleep(0.2)
    return path


def colours_in(shot, crop):
    """The set of (r, g, b) colours in the crop (W, H, X, Y) of a screenshot."""
    text = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % crop, "+repage", "-unique-colors", "txt:-"],
                          capture_output=True, text=True).stdout
    return {tuple(int(v) for v in m.groups()) for m in re.finditer(r"\((\d+),(\d+),(\d+)", text)}


def spread(shot, crop):
    text = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % crop, "+repage", "-format",
                           "%[fx:standard_deviation]", "info:"], capture_output=True, text=True).stdout.strip()
    try:
        return float(text)
    except ValueError:
        return 0.0


def wait_box(work, ox, oy, shown=True, palette=None, timeout=20):
    """Waits until a message box covers the window (its scrim darkens the
    title strip) or, with shown False, until none does; whether it came."""
    brand = (palette or LIGHT)["brand"]

    def covered():
        seen = screen_pixel(work, ox + 5, oy + 20)
        return seen is not None and (seen != brand) == shown

    return wait_until(covered, timeout, 0.2)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    time.sleep(0.15)
    subprocess.run(["xdotool", "click", "1"], check=True)


def opened(h, f):
    line = h.wait_for("open")
    f(line is not None, "%s: the window opens" % h.name)
    info = fields(line)
    origin = tuple(int(v) for v in info.get("origin", "0,0").split(","))
    return info, origin


def case_modal_and_cancel(args, prefix, f):
    h = Harness(args, "modal", prefix)
    h.start("--theme", "1")
    info, (ox, oy) = opened(h, f)
    f(info.get("owner-enabled") == "0", "modal: the owner is disabled while the window is open")
    f(info.get("client") == "700,560", "modal: the client is 700 x 560 at 96 DPI (%s)" % info.get("client"))
    wait_pixel(args.work, ox + 5, oy + 20, LIGHT["brand"])
    click(ox + 532, oy + 532)  # Cancel
    ret = h.wait_for("returned")
    f(ret is not None, "modal: Cancel closes the window")
    f(fields(ret).get("owner-enabled") == "1" and fields(ret).get("saved") == "0",
            "modal: the owner is enabled again and nothing was saved")
    f(h.finish() == 0, "modal: the harness exits cleanly")


def case_chrome_colours(args, prefix, f):
    for theme, palette in (("1", LIGHT), ("2", DARK)):
        h = Harness(args, "chrome-" + theme, prefix)
        h.start("--theme", theme, "--page", "0")
        info, (ox, oy) = opened(h, f)
        probes = [("title strip", 5, 20, "brand"), ("sidebar", 100, 400, "navigation"),
                  ("selected page", 160, 60, "selected"), ("content card", 400, 300, "navigation"),
                  ("window background", 190, 300, "window")]
        for label, x, y, role in probes:
            seen = wait_pixel(args.work, ox + x, oy + y, palette[role])
            f(seen == palette[role], "chrome theme %s: %s is %s (%s)" % (theme, label, palette[role], seen))
        # Sidebar clicks switch pages.
        click(ox + 100, oy + 151)  # Receipt appearance
        seen = wait_pixel(args.work, ox + 160, oy + 140, palette["selected"])
        f(seen == palette["selected"], "chrome theme %s: a sidebar click selects page 2" % theme)
        seen = wait_pixel(args.work, ox + 160, oy + 60, palette["navigation"])
        f(seen == palette["navigation"], "chrome theme %s: page 0 is no longer selected" % theme)
        click(ox + 532, oy + 532)
        f(h.wait_for("returned") is not None, "chrome theme %s: closes" % theme)
        h.finish()


def case_start_answers(args, prefix, f):
    for answer in ("ok", "armed"):
        h = Harness(args, "start-" + answer, prefix)
        h.start("--start-answer", answer, "--answer-after", "300")
        info, (ox, oy) = opened(h, f)
        wait_pixel(args.work, ox + 5, oy + 20, LIGHT["brand"])
        click(ox + 100, oy + 442)  # Start
        f(h.wait_for("callback") is not None, "start %s: Start calls the application" % answer)
        gone = h.wait_for("returned", timeout=20)
        answered = h.time_of("answer")
        f(gone is not None and answered is not None, "start %s: the window closes after the answer" % answer)
        if gone and answered is not None:
            delay = (h.time_of("window-gone") or h.time_of("returned")) - answered
            f(2300 <= delay <= 6000, "start %s: it closes 2500 ms after the answer (%d ms)" % (answer, delay))
        h.finish()

    h = Harness(args, "start-fail", prefix)
    h.start("--start-answer", "fail", "--answer-after", "300")
    info, (ox, oy) = opened(h, f)
    wait_pixel(args.work, ox + 5, oy + 20, LIGHT["brand"])
    click(ox + 100, oy + 442)
    h.wait_for("answer")
    # A good answer closes the window 2500 ms later: a failed one must not.
    f(h.wait_for("returned", timeout=3.5) is None, "start fail: a failed start leaves the window open")
    # The reason under Start, whole: the status block grows up the column
    # as far as the reason needs (kept as a screenshot).
    shot = wait_still(args.work, "start-fail-status.png", (184, 560, ox, oy))
    drawn = spread(shot, (164, 200, 10, 296))
    f(drawn > 0.01, "start fail: the reason is drawn under Start (spread %.3f)" % drawn)
    click(ox + 532, oy + 532)
    f(h.wait_for("returned") is not None, "start fail: Cancel still closes it")
    h.finish()


def case_second_open_and_quit(args, prefix, f):
    h = Harness(args, "second-open", prefix)
    h.start("--second-open-after", "1500", "--quit-after", "4000")
    opened(h, f)
    line = h.wait_for("second-open")
    info = fields(line)
    f(info.get("result") == "0", "second open: refused while a settings window is open")
    f(info.get("foreground") == "1", "second open: the first window is brought forward")
    ret = h.wait_for("returned")
    f(ret is not None and fields(ret).get("window-exists") == "0",
            "quit: a WM_QUIT ends the loop and the window is destroyed before its state")
    f(h.finish() == 0, "quit: the harness exits cleanly")


def window_geometries(name):
    ids = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True).stdout.split()
    found = []
    for wid in ids:
        text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in text.split() if "=" in line)
        if all(k in g for k in ("X", "Y", "WIDTH", "HEIGHT")):
            found.append(tuple(int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")))
    return found


def case_renderer_failure(args, prefix, f):
    h = Harness(args, "no-renderer", prefix)
    h.start("--fail-renderer", "1")
    info, (ox, oy) = opened(h, f)
    # The "Direct2D initialization failed" box: the smaller window titled "Settings".
    boxes = wait_until(lambda: [g for g in window_geometries("Settings") if g[2] < 600 and g[2] > 50], 20, 0.3)
    box = boxes[0] if boxes else None
    f(box is not None, "no renderer: the failure is reported in a box")
    if box:
        click(box[0] + box[2] // 2, box[1] + box[3] - 20)  # its OK button
        time.sleep(1.0)
    ret = None
    for _ in range(3):  # the first click after the box may only activate the window
        click(ox + 532, oy + 532)  # Cancel, drawn or not
        ret = h.wait_for("returned", timeout=5)
        if ret:
            break
    ret = h.wait_for("returned", timeout=10)
    f(ret is not None and fields(ret).get("owner-enabled") == "1",
            "no renderer: the window still closes and gives the owner back")
    h.finish()


def prefix_at_dpi(source, target, dpi, emulator="wine", hard_links=False):
    """A copy of the prepared prefix `source` in `target` whose LogPixels
    is `dpi` (see wine_desktop.copy_prefix for hard_links)."""
    shutil.rmtree(target, ignore_errors=True)
    copy_prefix(source, target, hard_links=hard_links)
    # The copy's environment, also for cmake/wine-run.sh: the DPI must not
    # land in the shared prefix.
    env = wine_env(target)
    subprocess.run([emulator, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", str(dpi), "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env)
    return target


def make_prefix(args, name, dpi):
    """A copy of the prepared prefix of our own at a DPI: hard links for the
    bulk, real copies of the files Wine rewrites."""
    return prefix_at_dpi(args.wineprefix, os.path.join(args.work, name), dpi, args.emulator, hard_links=True)


def drop_prefix(prefix):
    subprocess.run(["wineserver", "-k"], env=wine_env(prefix), stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=wine_env(prefix), stderr=subprocess.DEVNULL)
    shutil.rmtree(prefix, ignore_errors=True)


def case_high_dpi(args, prefix, f):
    dpi_prefix = make_prefix(args, "prefix-144", 144)
    h = Harness(args, "dpi-144", dpi_prefix)
    h.start("--quit-after", "2500")
    info, _ = opened(h, f)
    f(info.get("dpi") == "144", "144 DPI: the window reads 144 DPI (%s)" % info.get("dpi"))
    f(info.get("client") == "1050,840", "144 DPI: the client is 1050 x 840 (%s)" % info.get("client"))
    h.finish()
    drop_prefix(dpi_prefix)


def case_small_screen(args, prefix, f):
    """At 144 DPI on a 1024 x 768 screen the window fits the screen, not the
    full 1050 x 840 client: it lies on the screen, Save is drawn in its
    bottom band and a click on Cancel there closes it. The Folders page in
    each language is kept as a screenshot (its page scrolls)."""
    try:
        screen, display = private_display("1024x768x24")
    except RuntimeError:
        f(False, "small screen: Xvfb 1024x768 did not start")
        return
    saved = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = display
    try:
        small_prefix = make_prefix(args, "prefix-small-144", 144)
        for language in ("ru", "ro", "en"):
            h = Harness(args, "small-screen-" + language, small_prefix)
            h.start("--language", language, "--page", "1", "--theme", "1", "--quit-after", "30000")
            info, (ox, oy) = opened(h, f)
            width, height = (int(v) for v in info.get("client", "0,0").split(","))
            f(info.get("dpi") == "144", "small screen %s: 144 DPI (%s)" % (language, info.get("dpi")))
            f(width < 1050 and height < 840, "small screen %s: the client is cut to the screen (%dx%d)"
              % (language, width, height))
            f(ox >= 0 and oy >= 0 and ox + width <= 1024 and oy + height <= 768,
              "small screen %s: the client lies on the screen (%d,%d %dx%d)" % (language, ox, oy, width, height))
            wait_pixel(args.work, ox + 5, oy + 30, LIGHT["brand"])
            shot = wait_still(args.work, "small-screen-folders-%s.png" % language, (width, height, ox, oy))
            # Save, enabled or not: its label in the bottom band's right end
            # (96 x 28 DIP, 16 DIP from the right and 14 from the bottom).
            save = (int(96 * 1.5), int(28 * 1.5), width - int((16 + 96) * 1.5), height - int(42 * 1.5))
            f(spread(shot, save) > 0.01, "small screen %s: Save is drawn in the bottom band" % language)
            print("     kept " + shot)
            # Cancel: left of Save (16 + 96 + 8 DIP from the right edge, 28 DIP up).
            click(ox + width - int((16 + 96 + 8 + 40) * 1.5), oy + height - int(28 * 1.5))
            ret = h.wait_for("returned", timeout=10)
            f(ret is not None and fields(ret).get("saved") == "0",
              "small screen %s: Cancel on the screen closes the window" % language)
            h.finish(timeout=30)
        drop_prefix(small_prefix)
    finally:
        if saved is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = saved
        screen.kill()


def case_text_fit(args, prefix, f):
    """Every page in every language, laid out and measured by DirectWrite in
    the window itself: no text runs out of its box or its card (the harness
    reports each that does), at 96 and 144 DPI; the Russian Folders page is
    kept as a screenshot."""
    for dpi in (96, 144):
        fit_prefix = prefix if dpi == 96 else make_prefix(args, "prefix-fit-144", 144)
        h = Harness(args, "text-fit-%d" % dpi, fit_prefix)
        h.start("--language", "ru", "--page", "1", "--fit-report", "1", "--quit-after", "30000")
        info, (ox, oy) = opened(h, f)
        done = h.wait_for("fit-done", timeout=90)
        f(done is not None, "%d DPI: the fit report ends" % dpi)
        reports = [line for line in h.events() if line.split(" ")[1:2] == ["fit"]]
        # 5 pages and 4 states of the Cash register page, 3 languages, 2 themes.
        f(len(reports) == 54, "%d DPI: 54 pages and states measured (%d)" % (dpi, len(reports)))
        f(all(int(fields(r).get("texts", "0")) > 5 for r in reports), "%d DPI: every page drew its texts" % dpi)
        misfits = [line.split(" ", 2)[2] for line in h.events() if line.split(" ")[1:2] == ["misfit"]]
        for m in misfits:
            print("     " + m)
        folders_ru = [m for m in misfits if m.startswith("page=1 language=ru")]
        f(not folders_ru, "%d DPI: every text of the Russian Folders page fits" % dpi)
        contrast = [m for m in misfits if ": contrast " in m]
        f(not contrast, "%d DPI: every text reaches 4.5:1 in both themes (%d do not)" % (dpi, len(contrast)))
        f(not misfits, "%d DPI: every text of every page fits (%d do not)" % (dpi, len(misfits)))
        if done is not None:
            width, height = (int(v) for v in info.get("client", "0,0").split(","))
            shot = wait_still(args.work, "text-fit-folders-ru-%d.png" % dpi, (width, height, ox, oy))
            f(os.path.exists(shot), "%d DPI: the Russian Folders page is kept in %s" % (dpi, shot))
        h.finish(timeout=60)
        if fit_prefix != prefix:
            drop_prefix(fit_prefix)


def case_status_lines(args, prefix, f):
    """The states that show a status line, as the operator sees them (each
    kept as a screenshot): the Russian reason to save first under Start on the
    Application page, whose scroll indicator shows; a running check of a
    network register in Russian, dark; a Romanian start blocker with a path."""
    shots = [("ru", "4", "unsaved", "COM", "1", "status-unsaved-application-ru.png"),
             ("ru", "0", "checking", "TCP", "2", "status-checking-network-ru-dark.png"),
             ("ro", "0", "blocked", "COM", "1", "status-blocked-ro.png"),
             ("en", "0", "checking", "COM", "1", "status-checking-serial-en.png")]
    for language, page, state, connection, theme, name in shots:
        palette = LIGHT if theme == "1" else DARK
        h = Harness(args, "state-" + name[:-4], prefix)
        h.start("--language", language, "--page", page, "--state", state, "--connection", connection,
                "--theme", theme, "--quit-after", "20000")
        info, (ox, oy) = opened(h, f)
        f(h.wait_for("state") is not None, "%s: the window shows the state" % name)
        wait_pixel(args.work, ox + 5, oy + 20, palette["brand"])
        shot = wait_still(args.work, name, (700, 560, ox, oy))
        f(spread(shot, (164, 230, 10, 266)) > 0.01, "%s: the status line is drawn under Start" % name)
        if page == "4":
            # The scroll thumb beside the viewport, in the muted colour.
            f(palette["muted"] in colours_in(shot, (4, 300, 682, 120)),
                    "%s: the Application page shows its scroll indicator" % name)
        print("     kept " + shot)
        click(ox + 532, oy + 532)  # Cancel
        h.wait_for("returned", timeout=10)
        h.finish(timeout=30)


def own_display():
    """Starts an Xvfb of our own, so that other tests' windows never cover ours."""
    if not shutil.which("Xvfb"):
        return None
    try:
        proc, os.environ["DISPLAY"] = private_display()
    except RuntimeError:
        return None
    return proc


def own_prefix(args):
    """A copy of the prepared prefix of our own at 96 DPI, so that the other
    Wine tests' server and settings are never shared; args.wineprefix and the
    emulator script (through ZLV_WINEPREFIX) point at it afterwards."""
    prefix = os.path.join(args.work, "prefix")
    if not os.path.exists(os.path.join(prefix, ".zlv-copy")):
        prefix_at_dpi(args.wineprefix, prefix, 96)
        open(os.path.join(prefix, ".zlv-copy"), "w").close()
    args.wineprefix = prefix
    os.environ["ZLV_WINEPREFIX"] = prefix


def start_run(simulator=False):
    """Reads the common arguments and starts our display; exits 77 when the
    machine lacks what the run needs."""
    p = argparse.ArgumentParser()
    p.add_argument("--harness", required=True)
    p.add_argument("--emulator", default="wine")
    p.add_argument("--wineprefix", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--only", default="")
    if simulator:
        p.add_argument("--sim", required=True)
    args = p.parse_args()
    display = own_display()  # other tests' windows and pointer never reach ours
    reason = None
    if not os.environ.get("DISPLAY") or not shutil.which("xdotool") or not shutil.which("import"):
        reason = "needs an X display, xdotool and ImageMagick"
    elif not os.path.isdir(args.wineprefix):
        reason = "no Wine prefix (cmake/wine-prefix.sh)"
    elif simulator and not os.path.exists(args.sim):
        reason = "no native simulator"
    if reason:
        if display:
            display.kill()
        skip(reason)
    os.makedirs(args.work, exist_ok=True)
    return args, display


def finish_run(args, display, f):
    """Waits for the prefix's programs, stops our display and gives the exit code."""
    subprocess.run(["wineserver", "-w"], env=wine_env(args.wineprefix))
    if display:
        display.kill()
    return f.exit_code()


def main():
    args, display = start_run()
    f = Checks()
    cases = [case_modal_and_cancel, case_chrome_colours, case_start_answers, case_second_open_and_quit,
             case_renderer_failure, case_high_dpi, case_small_screen, case_text_fit, case_status_lines]
    prefix = make_prefix(args, "prefix-96", 96)
    for case in cases:
        if args.only and args.only not in case.__name__:
            continue
        case(args, prefix, f)
    drop_prefix(prefix)
    if display:
        display.terminate()
    return f.exit_code()


if __name__ == "__main__":
    sys.exit(main())
