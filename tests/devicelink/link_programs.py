#!/usr/bin/env python3
"""The read-only register tools of the built program against the zelvane-sim
program, over TCP and over a serial line (the simulator's pty): exit codes,
what the register's journal saw and the raw exchange log.

Native:  link_programs.py --exe zelvane --sim zelvane-sim --work DIR
Windows: link_programs.py --exe Zelvane.exe --emulator wine-run.sh --sim <native zelvane-sim>
                          --wineprefix PREFIX --work DIR
Under Wine the COM port is a dosdevices link in the prefix to the pty; natively
the POSIX back end finds it through ZELVANE_<port>.
"""

import argparse
import os
import pathlib
import shutil
import socket
import subprocess
import sys

SKIP = 77
COM = "COM17"


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


class Simulator:
    def __init__(self, exe, journal):
        self.proc = subprocess.Popen(
            [exe, "--tcp-port", "0", "--pty", "--control-port", "0", "--guard-scope", "register",
             "--journal", str(journal)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.tcp = self.pty = self.control = None
        for line in self.proc.stdout:
            words = line.split()
            if words[:1] == ["tcp"]:
                self.tcp = int(words[1].rsplit(":", 1)[1])
            elif words[:1] == ["pty"]:
                self.pty = words[1]
            elif words[:1] == ["control"]:
                self.control = int(words[1].rsplit(":", 1)[1])
            elif words[:1] == ["ready"]:
                break
        if not (self.tcp and self.pty and self.control):
            self.stop()
            fail("the simulator did not start: " + self.proc.stderr.read())

    def command(self, line):
        with socket.create_connection(("127.0.0.1", self.control), timeout=10) as s:
            s.sendall((line + "\n").encode())
            reply = b""
            while not (reply.endswith(b"OK\n") or b"ERROR" in reply):
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        text = reply.decode(errors="replace")
        if "ERROR" in text:
            fail("control " + line + ": " + text)
        return text

    def kinds(self):
        kinds = []
        for line in self.command("journal").splitlines():
            words = line.split()  # "#N time kind details"
            if len(words) >= 3 and words[0].startswith("#"):
                kinds.append(words[2])
        return kinds

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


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
        self.env = dict(os.environ)
        if self.windows:
            dosdevices = pathlib.Path(a.wineprefix) / "dosdevices"
            dosdevices.mkdir(parents=True, exist_ok=True)
            self.link = dosdevices / com.lower()
            if self.link.is_symlink() or self.link.exists():
                self.link.unlink()
            self.link.symlink_to(self.sim.pty)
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
        _, text = raw_records(logs)
        if "9517" in text:
            fail("the operator password reached the raw log")
        print("ok: %d frames, %d raw log records" % (expected_frames, expected_records))
        return 0
    finally:
        rig.close()


if __name__ == "__main__":
    sys.exit(main())
