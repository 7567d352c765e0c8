#!/usr/bin/env python3
"""The read-only register tools of the built program against the zelvane-sim
program, over TCP and over a serial line (the simulator's pty): exit codes,
what the register's journal saw and the raw exchange log.

Native:  link_programs.py --exe zelvane --sim zelvane-sim --work DIR
Windows: link_programs.py --exe Zelvane.exe --emulator wine-run.sh --sim <native zelvane-sim>
                          --wineprefix PREFIX --work DIR
Under Wine the COM port is a dosdevices link in the prefix to the pty, and
the prefix announces COM17 as a serial port (cmake/wine-prefix.sh) through the
link zlv-com17; natively the POSIX back end finds it through ZELVANE_<port>.
The serial port tools (discovery, environment report, open tests) and the
offline device tools run against the same port and must send no frame.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "gui"))
import wine_desktop  # noqa: E402

SKIP = 77
COM = "COM17"


def shows_number(text, number):
    """Whether `number` (an operator password) stands in `text` as a number of
    its own, not as digits inside a port, a timestamp or a job id."""
    return re.search(r"(?<![0-9])%s(?![0-9])" % re.escape(number), text) is not None


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


class Simulator(wine_desktop.Simulator):
    """zelvane-sim as the program tests use it (tests/gui/wine_desktop.py
    starts it): TCP on `tcp`, the serial line on its pty `pty`, the control
    port, the guard kept per register across connections, the journal in
    `journal` and its output beside it (NAME.out). A failure to start or an
    ERROR from the control port fails the test."""

    def __init__(self, exe, journal):
        journal = pathlib.Path(journal)
        try:
            super().__init__(exe, journal.with_suffix(".out"), journal, control=True, pty=True,
                             guard_scope="register")
        except RuntimeError as e:
            fail("the simulator did not start: " + str(e))
        self.tcp = self.port

    def command(self, line):
        """One line on the control port: its answer."""
        try:
            return self.control(line)
        except RuntimeError as e:
            fail(str(e))

    def kinds(self):
        """The kind of each entry of the journal, as the control port reads it."""
        return [kind for kind, _ in wine_desktop.journal_entries(self.command("journal"))]


def raw_records(folder):
    text = ""
    for f in sorted(pathlib.Path(folder).glob("datecs_raw_*.log")):
        text += f.read_bytes().decode("latin-1")
    return text.count("---\r\n"), text


class Rig:
    """The program under test and a running simulator: over TCP, and over
    the simulator's pty as the serial port COM (under Wine a dosdevices link
    in the prefix, natively through ZELVANE_<port>)."""

    # Tests that run side by side in one Wine prefix each take their own port.
    def __init__(self, a, com=COM):
        self.a = a
        self.com = com
        self.windows = bool(a.wineprefix)
        self.work = pathlib.Path(a.work)
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.logs = self.work / "logs"
        self.sim = Simulator(a.sim, self.work / "journal.log")
        self.link = None
        self.announced = None
        self.env = dict(os.environ)
        if self.windows:
            dosdevices = pathlib.Path(a.wineprefix) / "dosdevices"
            dosdevices.mkdir(parents=True, exist_ok=True)
            self.link = dosdevices / com.lower()
            if self.link.is_symlink() or self.link.exists():
                self.link.unlink()
            self.link.symlink_to(self.sim.pty)
            # The port Wine lists in its registry (SERIALCOMM) points here;
            # cmake/wine-prefix.sh declares it.
            if com == COM:
                if not (pathlib.Path(a.wineprefix) / ".zlv-com-ready").exists():
                    fail("the Wine prefix does not announce COM17: run cmake/wine-prefix.sh")
                self.announced = pathlib.Path(a.wineprefix) / "zlv-com17"
                if self.announced.is_symlink() or self.announced.exists():
                    self.announced.unlink()
                self.announced.symlink_to(self.sim.pty)
        else:
            self.env["ZELVANE_" + com] = self.sim.pty

    def program_path(self, p):
        return "Z:" + str(p).replace("/", "\\") if self.windows else str(p)

    # A configuration file per connection kind, as the program names it.
    def configs(self, extra=""):
        configs = {}
        for kind in ("COM", "TCP"):
            path = self.work / (kind.lower() + ".cfg")
            path.write_text(
                "deviceManufacturer=DATECS\nconnectionType=%s\ncomPort=%s\nbaudRate=115200\n"
                "tcpHost=127.0.0.1\ntcpPort=%d\nlogFolder=%s\n%s"
                % (kind, self.com, self.sim.tcp, self.program_path(self.logs), extra))
            configs[kind] = self.program_path(path)
        return configs

    # Runs the program; its exit code, standard output (LF line ends) and error.
    def run(self, args):
        command = ([self.a.emulator] if self.a.emulator else []) + [self.a.exe] + args
        r = subprocess.run(command, env=self.env, capture_output=True, timeout=120, cwd=self.work)
        return (r.returncode, r.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
                r.stderr.decode("utf-8", "replace"))

    def close(self):
        self.sim.stop()
        if self.link is not None and self.link.is_symlink():
            self.link.unlink()
        if self.announced is not None and self.announced.is_symlink():
            self.announced.unlink()


def program_arguments():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--sim", required=True)
    ap.add_argument("--wineprefix", default="")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    if not os.path.exists(a.sim):
        print("skipped: no native simulator at " + a.sim + " (build the native tree first)")
        return None
    return a


def main():
    a = program_arguments()
    if a is None:
        return SKIP
    rig = Rig(a)
    sim = rig.sim
    logs = rig.logs
    try:
        configs = rig.configs()

        # option and arguments, exit code, text the output holds, frames the register gets
        cases = [
            (["--datecs-real-status", "CFG"], 0, "ok=yes", 1),
            (["--datecs-real-v1-status", "CFG"], 0, "protocolVariant=V1", 1),
            (["--datecs-real-status-decoded", "CFG"], 0, "Status decode:", 1),
            (["--datecs-real-clock", "CFG"], 0, "Clock parse:", 1),
            (["--datecs-clock-drift-check", "CFG", "15"], 0, "Clock drift:", 1),
            (["--datecs-real-read-command", "CFG", "76"], 0, "commandCode=76", 1),
            (["--datecs-real-read-command", "CFG", "48", "1\t9517\t1\t"], 2, "No %s I/O was performed.", 0),
            (["--datecs-device-info", "CFG"], 2, "requires --execute-real-action", 0),
            (["--datecs-device-info", "CFG", "--execute-real-action"], 0, "outDeviceNumber=02517985", 1),
            (["FAULT cmd=74 action=noanswer", "--datecs-real-status", "CFG"], 1,
             "command sent but no response received within timeout", 1),
        ]
        expected_frames = 0
        expected_records = 0
        for kind in ("TCP", "COM"):
            for args, code, needle, frames in cases:
                args = list(args)
                if args[0].startswith("FAULT "):
                    sim.command("fault " + args.pop(0)[6:])
                args = [configs[kind] if x == "CFG" else x for x in args]
                returncode, out, err = rig.run(args)
                what = kind + " " + " ".join(args[:1] + args[2:])
                if returncode != code:
                    fail("%s: exit code %d, expected %d\n%s\n%s" % (what, returncode, code, out, err))
                if "%s" in needle:
                    needle = needle % kind
                if needle not in out:
                    fail("%s: missing %r in\n%s" % (what, needle, out))
                expected_frames += frames
                expected_records += frames
                kinds = sim.kinds()
                if kinds.count("rx") != expected_frames:
                    fail("%s: the register received %d frames, expected %d" % (
                        what, kinds.count("rx"), expected_frames))
                if kinds.count("duplicate") != 0:
                    fail(what + ": a frame repeated the previous SEQ")
                records, text = raw_records(logs)
                if records != expected_records:
                    fail("%s: %d raw log records, expected %d" % (what, records, expected_records))
        # The serial port and offline device tools: no frame reaches the
        # register; the open test and the fake exchange write one record each.
        source = ("source=registry:HARDWARE\\DEVICEMAP\\SERIALCOMM" if rig.windows
                  else "source=environment:ZELVANE_COMn")
        port_cases = [
            (["--list-com-ports"], 0, "- " + COM + " | ", 0),
            (["--list-com-ports"], 0, source, 0),
            (["--datecs-com-environment", configs["COM"]], 0, "configuredPortSeen=yes", 0),
            (["--datecs-com-environment", configs["TCP"]], 1, "listed for reference only", 0),
            (["--com-open-test", COM], 0, "closed=yes", 0),
            (["--com-open-test", "LPT1"], 10, "openAttempted=no", 0),
            (["--com-open-test", COM, "0"], 10, "", 0),
            (["--com-open-test", COM, "115200x"], 0, "baudRate=115200", 0),
            (["--com-open-test", COM, "fast"], 10, "", 0),
            (["--datecs-com-open-test", configs["COM"]], 0, "rawLogWritten=yes", 1),
            (["--datecs-com-open-test", configs["TCP"]], 10, "- connectionType must be COM", 0),
            (["--device-info", configs["COM"]], 0, "Adapter status: Ready", 0),
            (["--test-device", configs["TCP"]], 2, "Connection test status: NotImplemented", 0),
            (["--datecs-transport-info", configs["TCP"]], 0, "Hardware I/O: TCP connection, opened by the register "
             "tools (--datecs-real-status); this tool opens none", 0),
            (["--datecs-transport-info", configs["COM"]], 0, "Hardware I/O: serial port, opened by the register "
             "tools (--datecs-real-status); this tool opens none", 0),
            (["--device-info", configs["TCP"]], 0, "Message: DATECS adapter configuration is ready; this tool reads "
             "the configuration only (--datecs-real-status talks to the register)", 0),
            (["--test-device", configs["COM"]], 2, "Message: This tool opens no connection; --datecs-real-status "
             "<config-file> tests the link to the register", 0),
            (["--datecs-readiness", configs["TCP"]], 0, "- Configuration is ready: --datecs-real-status "
             "<config-file> reads the register's status (read-only)", 0),
            (["--datecs-fake-exchange", configs["TCP"]], 0, "Raw log written: yes", 1),
        ]
        for args, code, needle, records_added in port_cases:
            returncode, out, err = rig.run(args)
            what = " ".join(args)
            if returncode != code:
                fail("%s: exit code %d, expected %d\n%s\n%s" % (what, returncode, code, out, err))
            if needle not in out:
                fail("%s: missing %r in\n%s" % (what, needle, out))
            expected_records += records_added
            if sim.kinds().count("rx") != expected_frames:
                fail(what + ": a frame reached the register")
            records, _ = raw_records(logs)
            if records != expected_records:
                fail("%s: %d raw log records, expected %d" % (what, records, expected_records))

        _, text = raw_records(logs)
        if shows_number(text, "9517"):
            fail("the operator password reached the raw log")
        print("ok: %d frames, %d raw log records" % (expected_frames, expected_records))
        return 0
    finally:
        rig.close()


if __name__ == "__main__":
    sys.exit(main())
