"""The Wine GUI rig: Zelvane.exe's windows under Wine, on their own display.

Use (see main_window_gui.py for a whole test):

    rig = GuiRig(exe, driver, base_prefix, work_dir, dpi=96)
    with rig:                                  # own prefix copy, Xvfb, virtual desktop
        rig.start_app({"uiLanguage": "en", "uiTheme": "light"})   # Zelvane.exe + Zelvane.ini
        rig.wait_window()
        info = rig.find()                      # hwnd, visible, title, rect, client, dpi
        rig.drive("command", "4013")           # any gui_driver command; ";" chains several
        shot = rig.screenshot("about")         # PNG in work_dir, and its pixels
        assert shot.fraction(x0, y0, x1, y1, (254, 114, 0)) > 0.9
        rig.drive("key", "0x0D")
        rig.stop_app()                         # the tray menu's Exit; the exit code

With the register (see operator_actions_gui.py):

    with GuiRig(exe, driver, base_prefix, work_dir) as rig:
        sim = rig.start_simulator(sim_exe, "journal.log")   # zelvane-sim over TCP
        rig.prepare_app(ini_text=tcp_settings_text(sim.port, rig.app_dir))
        rig.app = rig.launch()                 # or rig.launch(*arguments, output=...)
        rig.wait_window()
        wait_for(lambda: "..." in rig.log(), "the log says ...")
        assert sim.commands() == [90, 76]      # what the register received

Every GuiRig has its own copy of the prepared prefix (cmake/wine-prefix.sh:
fonts mapped), its own Xvfb display and a Wine virtual desktop of fixed
size, so GUI tests run in parallel with each other and with the other Wine
tests. LogPixels (96 or 144) and the light/dark setting are written into the
copy. Screenshots are `import -window root` of that display, kept in the
work folder as test artifacts. A test that finds no Wine, Xvfb or
ImageMagick exits with 77 (skipped).

Beside the rig, what the scripts share: fail/wait_for (a failure ends the
script), wait_until (a bool, for soft checks), Checks (soft checks counted),
windows_path, read_text, and Zelvane.ini for the simulator over TCP.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from wine_desktop import Simulator, copy_prefix, private_display, read_text, wine_env

# The driver's commands that only look (see gui_driver.cpp).
DRIVER_READS = {"find", "wait-window", "wait-gone", "instance-gone", "dialog", "tooltip", "menu", "icons", "layout",
                "settings-find", "settings-wait", "settings-gone", "clipboard", "list", "idle"}

SKIP = 77
DRIVER_STARTED = "driver=started"


def skip(reason):
    print("skipped: " + reason, flush=True)
    sys.exit(SKIP)


def require_tools():
    for tool in ("wine", "Xvfb", "import", "convert", "wineserver"):
        if shutil.which(tool) is None:
            skip(f"{tool} not found")


def fail(text, logs=()):
    """Ends the script as failed; the last lines of each of `logs` that
    exists are printed after the message."""
    print("FAIL: " + text, flush=True)
    for path in logs:
        if os.path.exists(path):
            print("--- " + str(path))
            print("".join(read_text(path).splitlines(keepends=True)[-60:]), flush=True)
    sys.exit(1)


def wait_until(predicate, seconds=10.0, step=0.3):
    """Polls `predicate` until it holds or the time is up: its last value."""
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def wait_for(check, what, seconds=90, step=0.5):
    """wait_until, and the script fails if the time is up first."""
    value = wait_until(check, seconds, step)
    if not value:
        fail("timed out waiting until " + what)
    return value


class Checks:
    """Checks that go on after a failure: each printed, the failures
    counted; exit_code() at the end."""

    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.failures.append(what)

    def exit_code(self):
        if self.failures:
            print(f"{len(self.failures)} check(s) failed", flush=True)
            return 1
        return 0


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def tcp_settings_text(port, folder, start_on_launch=False):
    """A Zelvane.ini for the simulator on `port` over TCP, in English and
    the light theme, with absolute input, output, error and log folders in
    `folder` (the headless bridge keeps its job store beside the input
    folder, the tray application in its program folder: both are `folder`
    when it is the program's folder)."""
    path = lambda name: windows_path(os.path.join(folder, name))
    return "\n".join([
        "[Bridge]", "inputFolder=" + path("input"), "outputFolder=" + path("output"),
        "errorFolder=" + path("error"), "logFolder=" + path("logs"),
        "inputMask=*.txt", "stableFileChecks=1", "stableFileDelayMs=0", "pollIntervalMs=200",
        "[DATECS]", "connectionType=TCP", "tcpHost=127.0.0.1", "tcpPort=%d" % port, "datecsOperatorPassword=9517",
        "[Application]", "uiLanguage=en", "uiTheme=light",
        "startProcessingOnLaunch=" + ("true" if start_on_launch else "false"),
        "runAtWindowsStartup=false", "minimizeToTray=false", "closeToTray=false", ""])


class Shot:
    """A screenshot's pixels (RGB), read through ImageMagick's PPM output."""

    def __init__(self, path):
        self.path = path
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        parts = ppm.split(maxsplit=4)
        assert parts[0] == b"P6", "unexpected image format"
        self.width, self.height = int(parts[1]), int(parts[2])
        self.data = parts[4]

    def pixel(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        return tuple(self.data[i:i + 3])

    def pixels(self, x0, y0, x1, y1):
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            for x in range(max(0, int(x0)), min(self.width, int(x1))):
                yield self.pixel(x, y)

    def fraction(self, x0, y0, x1, y1, colour, tolerance=6):
        """The share of the region's pixels within `tolerance` of `colour`."""
        total = hits = 0
        for p in self.pixels(x0, y0, x1, y1):
            total += 1
            if all(abs(a - b) <= tolerance for a, b in zip(p, colour)):
                hits += 1
        return hits / total if total else 0.0

    def differing(self, x0, y0, x1, y1, background, tolerance=24):
        """How many pixels of the region are far from `background` (drawn text)."""
        return sum(1 for p in self.pixels(x0, y0, x1, y1)
                   if any(abs(a - b) > tolerance for a, b in zip(p, background)))

    def bounds_of(self, x0, y0, x1, y1, colour, tolerance=6):
        """The bounding box of the pixels of `colour` in a region, or None."""
        xs, ys = [], []
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            for x in range(max(0, int(x0)), min(self.width, int(x1))):
                if all(abs(a - b) <= tolerance for a, b in zip(self.pixel(x, y), colour)):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


class GuiRig:
    DESKTOP = (1024, 768)

    # `emulator`: plain Wine or cmake/wine-run.sh (both get the copy's prefix).
    def __init__(self, exe, driver, base_prefix, work, dpi=96, light_theme=True, emulator="wine"):
        self.exe, self.driver_exe = exe, driver
        self.base_prefix, self.work = base_prefix, work
        self.dpi, self.light_theme, self.emulator = dpi, light_theme, emulator
        self.prefix = os.path.join(work, "prefix")
        self.app_dir = os.path.join(work, "app")
        self.xvfb = None
        self.app = None
        self.display = None
        self.simulators = []

    # --- set-up ------------------------------------------------------------
    def __enter__(self):
        require_tools()
        if not os.path.isdir(self.base_prefix):
            skip(f"no prepared Wine prefix at {self.base_prefix} (run cmake/wine-prefix.sh)")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self._copy_prefix()
        self._start_display()
        self._configure_prefix()
        # One wineserver for the whole test, and the desktop up before the
        # program starts: Wine processes that start at the same moment in a
        # prefix without a server can wait on each other for ever.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.drive("sleep", "1", timeout=120)
        return self

    def __exit__(self, *exc):
        self.stop_app()
        for sim in self.simulators:
            sim.stop()
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **quiet)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        shutil.rmtree(self.prefix, ignore_errors=True)  # the screenshots stay
        return False

    def _copy_prefix(self):
        # Hard links for the bulk, real copies of the registry files; not
        # cp -al, which failed on a file other tests removed meanwhile.
        copy_prefix(self.base_prefix, self.prefix, hard_links=True)

    def _start_display(self):
        self.xvfb, self.display = private_display("%dx%dx24" % self.DESKTOP)
        # ZLV_WINEPREFIX too: cmake/wine-run.sh as the emulator would
        # otherwise run everything, regedit included, in the build's prefix.
        self.env = wine_env(self.prefix, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)

    def _configure_prefix(self):
        w, h = self.DESKTOP
        reg = os.path.join(self.work, "gui.reg")
        with open(reg, "w", encoding="ascii") as f:
            f.write("REGEDIT4\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n\"Desktop\"=\"shell\"\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"shell\"=\"%dx%d\"\n\n"
                    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:%08x\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n"
                    "\"AppsUseLightTheme\"=dword:%08x\n\"SystemUsesLightTheme\"=dword:%08x\n"
                    % (w, h, self.dpi, 1 if self.light_theme else 0, 1 if self.light_theme else 0))
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([self.emulator, "regedit", "/S", reg], env=self.env, timeout=120, **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120, **quiet)

    # --- the register and the program ---------------------------------------
    def start_simulator(self, exe, journal="journal.log", control=False, extra=()):
        """The native zelvane-sim on free ports (see wine_desktop.Simulator),
        its output (sim.out) and `journal` in the work folder; it stops after
        the program, when the rig ends."""
        sim = Simulator(exe, os.path.join(self.work, "sim.out"), os.path.join(self.work, journal), control=control,
                        extra=extra)
        self.simulators.append(sim)
        return sim

    def start_app(self, settings=None, ini_text=None):
        """Starts Zelvane.exe with `settings` added to a small [Application]
        section, or with `ini_text` as the whole Zelvane.ini."""
        self.prepare_app(settings, ini_text)
        self.app = self.launch()

    def prepare_app(self, settings=None, ini_text=None):
        """The program folder: Zelvane.exe and its Zelvane.ini (as start_app
        writes it), for a test that starts the program itself."""
        os.makedirs(self.app_dir, exist_ok=True)
        shutil.copy2(self.exe, os.path.join(self.app_dir, "Zelvane.exe"))
        lines = ["# Zelvane test settings", "[Bridge]", "logFolder=logs", "[Application]",
                 "startProcessingOnLaunch=false", "runAtWindowsStartup=false"]
        for key, value in (settings or {}).items():
            lines.append(f"{key}={value}")
        with open(os.path.join(self.app_dir, "Zelvane.ini"), "w", encoding="utf-8") as f:
            f.write(ini_text if ini_text is not None else "\n".join(lines) + "\n")

    def launch(self, *args, output="app.out"):
        """Starts the program folder's Zelvane.exe with `args` (its settings
        as they are); its output is added to `output` in the work folder.
        The process: start_app keeps it as the rig's program."""
        with open(os.path.join(self.work, output), "ab") as out:
            return subprocess.Popen([self.emulator, os.path.join(self.app_dir, "Zelvane.exe"), *args], env=self.env,
                                    cwd=self.app_dir, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)

    def stop_app(self, timeout=30):
        """Ends the program the way its user does, by the tray menu's Exit
        (WM_CLOSE only hides the window to the tray), then waits; returns
        the exit code (killed: -9)."""
        if self.app is None:
            return None
        if self.app.poll() is None:
            self.drive("command", "4007", check=False)
            try:
                self.app.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        code, self.app = self.app.returncode, None
        # The next start must find no instance left to hand over to.
        try:
            self.drive("instance-gone", "10000", check=False, timeout=30)
        except subprocess.TimeoutExpired:
            pass
        return code

    def drive(self, *args, check=True, timeout=60):
        """Runs gui_driver.exe; returns its output lines as dicts."""
        # Output through a file, not a pipe: Wine's helper processes (the
        # desktop's explorer) inherit the handles and outlive the driver.
        # The driver prints "driver=started" before any command and ends
        # with 0, or 3 when a command failed. Without that line Wine never
        # ran it (seen now and then while many prefixes start at once): any
        # command is run again. A run that started but ended otherwise with
        # nothing more printed is run again only for a command that reads;
        # one that acts on the window may have acted.
        for attempt in range(3):
            with tempfile.TemporaryFile(dir=self.work) as f:
                r = subprocess.run([self.emulator, self.driver_exe, *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=f, stderr=subprocess.DEVNULL, timeout=timeout)
                f.seek(0)
                printed = f.read().decode("utf-8", "replace")
            first, _, rest = printed.partition("\n")
            started = first.rstrip("\r") == DRIVER_STARTED
            printed = rest if started else printed
            if attempt == 2:
                break
            if started and (printed or r.returncode in (0, 3) or args[0] not in DRIVER_READS):
                break
            time.sleep(1)
        out = printed or "none=none\n"
        if check and r.returncode != 0:
            raise AssertionError(f"driver {' '.join(args)} failed ({r.returncode}): {out}")
        result = []
        for line in out.splitlines():
            fields = {}
            for part in line.split():
                key, _, value = part.partition("=")
                fields[key] = value
            result.append(fields)
        return result

    def wait_window(self, timeout_ms=60000):
        end = time.time() + timeout_ms / 1000
        while time.time() < end:
            if self.drive("wait-window", "2000", check=False, timeout=60)[0].get("wait-window") == "ok":
                return
            if self.app is not None and self.app.poll() is not None:
                raise AssertionError(f"Zelvane.exe ended with {self.app.returncode} before its window showed")
        self.screenshot("no-window")
        raise AssertionError("the main window did not show")

    def find(self):
        info = self.drive("find")[0]
        info["rect"] = tuple(int(v) for v in info["rect"].split(","))
        info["client"] = tuple(int(v) for v in info["client"].split(","))
        info["dpi"] = int(info["dpi"])
        return info

    def log(self):
        """The program's log so far (all starts in this rig), or ""."""
        return read_text(os.path.join(self.app_dir, "logs", "zelvane_app.log"))

    def layout(self, width_dip, language, advisories=0):
        fields = self.drive("layout", str(width_dip), language, str(advisories))[0]
        return {k: tuple(float(v) for v in val.split(",")) if "," in val else val for k, val in fields.items()}

    def screenshot(self, name):
        path = os.path.join(self.work, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       capture_output=True, timeout=60)
        return Shot(path)

    def shot_when(self, name, predicate, seconds=10.0):
        """Screenshots until `predicate(shot)` holds or the time is up: the
        last screenshot, kept under `name`."""
        end = time.time() + seconds
        while True:
            shot = self.screenshot(name)
            if predicate(shot) or time.time() > end:
                return shot
            time.sleep(0.3)  # the poll step

    def xdotool(self, *args):
        if shutil.which("xdotool") is None:
            skip("xdotool not found")
        subprocess.run(["xdotool", *args], env=self.env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


# --- waiting on what the main window shows (light theme) ----------------------
# A key or a click reaches what the window shows when it arrives: a message
# box takes the keys only while its own loop runs, the card a click only once
# it is up. So a script waits for the state it acts on, never a fixed time.

FOCUS_RING = (166, 74, 0)      # the focused button's ring: on the main window only a message box draws it
WINDOW_BACKGROUND = (245, 246, 248)


def painted_shot(rig, name):
    """A screenshot of what the main window holds now: the driver waits
    until the window has taken the messages, keys and clicks sent so far and
    painted after them (a screenshot alone can show the state before a
    change the window has not painted yet)."""
    rig.drive("idle", "30000", timeout=90)
    return rig.screenshot(name)


def wait_shot(rig, name, predicate, what, seconds=60):
    """Painted screenshots until `predicate(shot)` holds: that shot, kept
    under `name`; the script fails after `seconds`."""
    end = time.time() + seconds
    while True:
        shot = painted_shot(rig, name)
        if predicate(shot):
            return shot
        if time.time() > end:
            fail("timed out waiting until %s (%s.png)" % (what, name))
        time.sleep(0.3)  # the poll step


def message_box_ring(rig, shot):
    """The focus ring of the message box shown over the main window, or None.
    Below the caption bar: dimmed, its orange comes near the ring's."""
    left, top, right, bottom = rig.find()["rect"]
    return shot.bounds_of(left, top + 40, right, bottom, FOCUS_RING, tolerance=4)


def window_dimmed(rig, shot):
    """Whether a card, list or message box dims the main window: its lower
    left corner is not the window's background then."""
    left, _, _, bottom = rig.find()["rect"]
    return shot.fraction(left + 4, bottom - 10, left + 12, bottom - 4, WINDOW_BACKGROUND) < 0.5


def wait_message_box(rig, name, what="a message box is shown", seconds=60):
    """Waits until a message box is up over the main window, so that keys
    reach it: the screenshot."""
    return wait_shot(rig, name, lambda shot: message_box_ring(rig, shot) is not None, what, seconds)


def wait_window_plain(rig, name, what="the main window shows no card or box", seconds=60):
    """Waits until nothing dims the main window: the screenshot."""
    return wait_shot(rig, name, lambda shot: not window_dimmed(rig, shot), what, seconds)


def message_box_up(rig, name):
    """Whether a message box is shown over the main window (False once the
    window is gone): the painted screenshot is kept under `name`."""
    try:
        return message_box_ring(rig, painted_shot(rig, name)) is not None
    except AssertionError:
        return False


def exit_answering_questions(rig, name, key="0x0D", seconds=30):
    """The tray menu's Exit: each question it asks is answered with `key`
    (Enter: its default button) once its box shows; then rig.stop_app()."""
    if rig.app is None:
        return
    rig.drive("command", "4007", check=False)
    ended = lambda: rig.app.poll() is not None
    end = time.time() + seconds
    while time.time() < end and not ended():
        if wait_until(lambda: ended() or message_box_up(rig, name), 10) and not ended():
            rig.drive("key", key, check=False)
            wait_until(lambda: ended() or not message_box_up(rig, name), 10)
    rig.stop_app()


def wait_card(rig, name, what="the card is shown", seconds=60):
    """Waits until a card (not a message box) dims the main window: the screenshot."""
    return wait_shot(rig, name, lambda shot: window_dimmed(rig, shot) and message_box_ring(rig, shot) is None, what,
                     seconds)
