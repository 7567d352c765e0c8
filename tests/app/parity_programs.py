#!/usr/bin/env python3
"""Offline tools of the built program on the same inputs, expected to give
the same exit codes, output and files in both builds.

Each case runs in a fresh folder with relative paths, so that nothing in the
expected texts depends on where the test runs. The expected texts are written
here, not taken from the other build's program: each build is checked on its
own, whether or not (and however recently) the other one was built, and the
two agree because both must match the same table.

Standard output and standard error are compared as text (a Windows program
writes a line end as CR LF there), except where a case says the bytes
themselves must match; files are always compared byte for byte.

Native:  parity_programs.py --exe zelvane --work DIR
Windows: parity_programs.py --exe Zelvane.exe --emulator wine-run.sh --work DIR
"""

import argparse
import datetime
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

RECEIPT = b"S;Water~unit~l;A;1.20;2\r\nT\r\n"
SCRIPT = b"48\t1\t****\t1\t\r\n49\tWater\t1\t1.20\t2\t\t\t0\tl\t\r\n53\t0\t2.40\t\r\n56\t"
WRITTEN = b"DATECS Direct print plan written: plan.txt\nLines: 4\n"
REFUSED = b"Print plan write failed: Output path names the input job file; refusing to overwrite it\n"
FOLDER_JOB = b"Print plan build failed: Failed to open input file for reading\n"
FOLDER_CFG = b"error: failed to open config file: folder\n"

class Holds(bytes):
    """Expected output that the output need only contain."""


INPUTS = {"receipt.inp": RECEIPT, "folder/": None}

# name, arguments, exit code, standard output, standard error, whether standard
# output must match byte for byte, the files after the run (None: no such file)
CASES = [
    ("raw script", ["--datecs-build-print-plan", "receipt.inp", "--raw"], 0, SCRIPT + b"\n", b"", True, {}),
    ("written script", ["--datecs-write-print-plan", "receipt.inp", "plan.txt"], 0, WRITTEN, b"", False,
     {"plan.txt": SCRIPT, "receipt.inp": RECEIPT}),
    ("script over its job", ["--datecs-write-print-plan", "receipt.inp", "receipt.inp"], 11, b"", REFUSED, False,
     {"receipt.inp": RECEIPT}),
    ("script over its job by another path", ["--datecs-write-print-plan", "receipt.inp", "./receipt.inp"], 11,
     b"", REFUSED, False, {"receipt.inp": RECEIPT}),
    ("folder as job file, report", ["--datecs-build-print-plan", "folder"], 10, b"", FOLDER_JOB, False, {}),
    ("folder as job file, script", ["--datecs-write-print-plan", "folder", "plan.txt"], 10, b"",
     b"Print plan write failed: Failed to open input file for reading\n", False, {"plan.txt": None}),
    ("folder as job file, dry run", ["--dry-run-process", "folder", "out.txt"], 10,
     b"Job status: InputError\nOutput written: no\nLog written: yes\nLog folder: logs\n",
     b"Dry-run process failed: Failed to open input file for reading\nDetails: folder\n", False, {"out.txt": None}),
    ("folder as configuration", ["--datecs-build-print-plan", "receipt.inp", "folder"], 10,
     b"Config file: folder\nConfig issues:\n" + FOLDER_CFG + b"\n", b"", False, {}),
    ("folder as configuration, shown", ["--show-config", "folder"], 1,
     Holds(b"\nConfig issues:\n" + FOLDER_CFG + b"\nValidation: FAILED\n"), b"", False, {}),
]


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def as_text(data):
    return data.replace(b"\r\n", b"\n")


def prepare(folder):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    for name, content in INPUTS.items():
        if content is None:
            (folder / name).mkdir()
        else:
            (folder / name).write_bytes(content)


def run(a, folder, args, env=None):
    command = ([a.emulator] if a.emulator else []) + [a.exe] + args
    p = subprocess.run(command, cwd=folder, capture_output=True, timeout=120, env=env)
    return p.returncode, p.stdout, p.stderr


def check_cases(a, work):
    for number, (name, args, code, out, err, exact, files) in enumerate(CASES):
        folder = work / ("case%02d" % number)
        prepare(folder)
        got_code, got_out, got_err = run(a, folder, args)
        shown = "%s (%s)" % (name, " ".join(args))
        if got_code != code:
            fail("%s: exit code %d, expected %d\nstdout: %r\nstderr: %r" % (shown, got_code, code, got_out, got_err))
        shown_out = got_out if exact else as_text(got_out)
        if isinstance(out, Holds):
            if out not in shown_out:
                fail("%s: standard output %r does not hold %r" % (shown, got_out, bytes(out)))
        elif shown_out != out:
            fail("%s: standard output %r, expected %r" % (shown, got_out, out))
        if err is not None and as_text(got_err) != err:
            fail("%s: standard error %r, expected %r" % (shown, got_err, err))
        for file_name, content in files.items():
            path = folder / file_name
            if content is None:
                if path.exists():
                    fail("%s: %s exists" % (shown, file_name))
            elif not path.is_file() or path.read_bytes() != content:
                fail("%s: %s holds %r, expected %r" % (shown, file_name,
                                                       path.read_bytes() if path.is_file() else None, content))
    # What the raw script gives on standard output is the written file and
    # one line feed.
    folder = work / "same-script"
    prepare(folder)
    _, raw, _ = run(a, folder, ["--datecs-build-print-plan", "receipt.inp", "--raw"])
    run(a, folder, ["--datecs-write-print-plan", "receipt.inp", "plan.txt"])
    if raw != (folder / "plan.txt").read_bytes() + b"\n":
        fail("the raw script on standard output differs from the written script file: %r" % raw)


def check_local_time(a, work):
    """A TZ in the POSIX form names the machine's zone to Wine and to a native
    program alike, but the Windows C run time reads it in its own format (and
    this one as UTC). Local time must follow the zone, so the session folder
    made now is named with the zone's local time."""
    zone = "Europe/Chisinau"
    env = dict(os.environ, TZ=zone)
    folder = work / "local-time"
    prepare(folder)
    (folder / "session.cfg").write_bytes(b"deviceManufacturer=DATECS\n")
    before = time.time()
    code, out, err = run(a, folder, ["--datecs-create-session-report", "sessions", "session.cfg"], env)
    after = time.time()
    match = re.search(rb"sessionId=\D*(\d{8})[_-]?(\d{6})", out)
    if match is None:
        fail("no session name in the output (exit code %d):\n%r\n%r" % (code, out, err))
    named = datetime.datetime.strptime((match.group(1) + match.group(2)).decode(), "%Y%m%d%H%M%S")
    saved = os.environ.get("TZ")
    os.environ["TZ"] = zone
    time.tzset()
    try:
        earliest = datetime.datetime(*time.localtime(before)[:6]) - datetime.timedelta(seconds=1)
        latest = datetime.datetime(*time.localtime(after)[:6]) + datetime.timedelta(seconds=1)
    finally:
        if saved is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = saved
        time.tzset()
    if not earliest <= named <= latest:
        fail("session named %s, while the local time in %s was %s to %s" % (named, zone, earliest, latest))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    a.exe = str(pathlib.Path(a.exe).resolve())
    if a.emulator:
        a.emulator = str(pathlib.Path(a.emulator).resolve())
    work = pathlib.Path(a.work)
    check_cases(a, work)
    check_local_time(a, work)
    print("ok: %d cases and the local time" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
