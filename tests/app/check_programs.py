#!/usr/bin/env python3
"""The device-check tools of the built program against the zelvane-sim
program, over TCP and over a serial line (the simulator's pty): exit codes,
the reports, and the register's journal, which must show nothing but reads.

Native:  check_programs.py --exe zelvane --sim zelvane-sim --work DIR
Windows: check_programs.py --exe Zelvane.exe --emulator wine-run.sh --sim <native zelvane-sim>
                           --wineprefix PREFIX --work DIR
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "devicelink"))
from link_programs import COM, SKIP, Simulator, fail  # noqa: E402

READS = {50, 62, 74, 76, 90, 255}


def received(sim):
    codes = []
    for line in sim.command("journal").splitlines():
        words = line.split()  # "#N time kind details"
        if len(words) >= 3 and words[0].startswith("#") and words[2] == "rx":
            for w in words[3:]:
                if w.startswith("cmd="):
                    codes.append(int(w[4:]))
    return codes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--sim", required=True)
    ap.add_argument("--wineprefix", default="")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()

    if not os.path.exists(a.sim):
        print("skipped: no native simulator at " + a.sim + " (build the native tree first)")
        return SKIP
    windows = bool(a.wineprefix)
    work = pathlib.Path(a.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    logs = work / "logs"

    def program_path(p):
        return "Z:" + str(p).replace("/", "\\") if windows else str(p)

    sim = Simulator(a.sim, work / "journal.log")
    link = None
    env = dict(os.environ)
    try:
        if windows:
            dosdevices = pathlib.Path(a.wineprefix) / "dosdevices"
            dosdevices.mkdir(parents=True, exist_ok=True)
            link = dosdevices / COM.lower()
            if link.is_symlink() or link.exists():
                link.unlink()
            link.symlink_to(sim.pty)
        else:
            env["ZELVANE_" + COM] = sim.pty

        configs = {}
        for kind in ("COM", "TCP"):
            path = work / (kind.lower() + ".cfg")
            path.write_text(
                "deviceManufacturer=DATECS\nconnectionType=%s\ncomPort=%s\nbaudRate=115200\n"
                "tcpHost=127.0.0.1\ntcpPort=%d\nlogFolder=%s\ndatecsOperatorPassword=4821\n"
                % (kind, COM, sim.tcp, program_path(logs)))
            configs[kind] = program_path(path)

        z_flags = ["--confirm-action", "Z_REPORT", "--i-understand-this-changes-device-state", "--dry-run-only"]
        old_shift = "set shift-opened-at 2000-01-01T00:00:00"
        # controls before, option and arguments, exit code, text the output holds, commands the register gets
        cases = [
            ([], ["--datecs-preflight-check", "CFG"], 0, "preflightResult=Allow", [62, 74, 76]),
            (["set receipt fiscal"], ["--datecs-preflight-check", "CFG", "30"], 3,
             "ReceiptStatusBlocked", [62, 74, 76]),
            (["set receipt fiscal"], ["--datecs-recovery-plan", "CFG"], 3,
             "planResult=BlockedRecoveryRequired", [62, 74, 76]),
            (["set receipt none"], ["--datecs-recovery-plan", "CFG"], 0, "planResult=Allowed", [62, 74, 76]),
            ([], ["--datecs-time-change-safety-plan", "CFG", "--pc-now"], 0,
             "decision=AllowedForDryRunOnly", [62, 74]),
            ([old_shift], ["--datecs-time-change-safety-plan", "CFG", "--pc-now"], 3,
             "decision=BlockedZReportRequired", [62, 74]),
            ([], ["--datecs-z-report-safety-plan", "CFG"] + z_flags, 0,
             "decision=RequiredButDryRunOnly", [74, 76]),
            ([], ["--datecs-z-report-safety-plan", "CFG"], 3, "decision=BlockedNotConfirmed", [74, 76]),
            (["set shift-opened-at none"], ["--datecs-z-report-safety-plan", "CFG"] + z_flags, 4,
             "decision=NotRequiredNeedsReview", [74, 76]),
            ([], ["--datecs-time-sync-dry-run", "CFG", "--pc-now", "--confirm-action", "TIME_SYNC",
                  "--i-understand-this-changes-device-state", "--dry-run-only"], 0,
             "message=DATECS time sync dry-run frame built (not sent)", []),
            ([], ["--datecs-build-time-sync-command", "2026-03-15T10:30:00"], 0,
             "txHex=01 30 30 33 3C 20 30 30 33 3D 31 35 2D 30 33 2D 32 36 20 31 30 3A 33 30 3A 30 30 09 05 30 35 31 "
             "30 03", []),
            ([], ["--datecs-command-preview", "48", "CFG"], 0, "payloadText=1\t****\t1\t\t", []),
            ([], ["--datecs-real-time-sync", "CFG"], 2, "Command 61 was not sent.", []),
            ([], ["--datecs-real-z-report", "CFG"], 2, "No Z report was executed.", []),
            ([], ["--datecs-known-good-smoke", "CFG"], 2, "No bytes were sent.", []),
        ]
        for kind in ("TCP", "COM"):
            for controls, args, code, needle, commands in cases:
                for line in controls:
                    sim.command(line)
                before = len(received(sim))
                args = [configs[kind] if x == "CFG" else x for x in args]
                command = ([a.emulator] if a.emulator else []) + [a.exe] + args
                r = subprocess.run(command, env=env, capture_output=True, timeout=120, cwd=work)
                out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
                what = kind + " " + " ".join(args[:1] + args[2:])
                if r.returncode != code:
                    fail("%s: exit code %d, expected %d\n%s\n%s" % (
                        what, r.returncode, code, out, r.stderr.decode("utf-8", "replace")))
                if needle not in out:
                    fail("%s: missing %r in\n%s" % (what, needle, out))
                if "4821" in out:
                    fail(what + ": the operator password was printed")
                got = received(sim)[before:]
                if got != commands:
                    fail("%s: the register received %s, expected %s" % (what, got, commands))

        # The known-good smoke test speaks the older framing over the serial
        # line; this register answers it with a NAK, which proves the line.
        before = len(received(sim))
        command = ([a.emulator] if a.emulator else []) + [a.exe, "--datecs-known-good-smoke", configs["COM"],
                                                          "--execute-real-action"]
        r = subprocess.run(command, env=env, capture_output=True, timeout=120, cwd=work)
        out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        if r.returncode != 0 or "classification=OK" not in out:
            fail("known-good smoke: exit code %d\n%s" % (r.returncode, out))
        if received(sim)[before:]:
            fail("known-good smoke: a frame was run")

        codes = received(sim)
        if any(c not in READS for c in codes):
            fail("a command that is not a read reached the register: %s" % sorted(set(codes) - READS))
        journal = sim.command("journal")
        if " duplicate " in journal:
            fail("a frame repeated the previous SEQ")
        raw = "".join(f.read_bytes().decode("latin-1") for f in sorted(logs.glob("datecs_raw_*.log")))
        if raw.count(" PREFLIGHT result=") != 8:
            fail("expected 8 PREFLIGHT lines in the raw log, found %d" % raw.count(" PREFLIGHT result="))
        if "4821" in raw:
            fail("the operator password reached the raw log")
        print("ok: %d read frames, no other command" % len(codes))
        return 0
    finally:
        sim.stop()
        if link is not None and link.is_symlink():
            link.unlink()


if __name__ == "__main__":
    sys.exit(main())
