#!/usr/bin/env python3
"""The device-check tools of the built program against the zelvane-sim
program, over TCP and over a serial line (the simulator's pty): exit codes,
the reports, and the register's journal, which must show nothing but reads.

Native:  check_programs.py --exe zelvane --sim zelvane-sim --work DIR
Windows: check_programs.py --exe Zelvane.exe --emulator wine-run.sh --sim <native zelvane-sim>
                           --wineprefix PREFIX --work DIR
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "devicelink"))
from link_programs import SKIP, Rig, fail, program_arguments, shows_number  # noqa: E402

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
    a = program_arguments()
    if a is None:
        return SKIP
    rig = Rig(a, com="COM18")
    sim = rig.sim
    try:
        configs = rig.configs("datecsOperatorPassword=4821\n")

        z_flags = ["--confirm-action", "Z_REPORT", "--i-understand-this-changes-device-state", "--dry-run-only"]
        old_shift = "set shift-opened-at 2000-01-01T00:00:00"
        # controls before, option and arguments, exit code, text the output holds, commands the register gets
        cases = [
            ([], ["--datecs-preflight-check", "CFG"], 0, "preflightResult=Allow", [62, 74, 76]),
            # An error answer to 76 is no closed receipt.
            (["fault cmd=76 action=error code=-111018"], ["--datecs-preflight-check", "CFG"], 4,
             "knownState=Unknown", [62, 74, 76]),
            (["set receipt fiscal"], ["--datecs-preflight-check", "CFG", "30"], 3,
             "ReceiptStatusBlocked", [62, 74, 76]),
            (["set receipt fiscal"], ["--datecs-recovery-plan", "CFG"], 3,
             "planResult=BlockedRecoveryRequired", [62, 74, 76]),
            (["set receipt none"], ["--datecs-recovery-plan", "CFG"], 0, "planResult=Allowed", [62, 74, 76]),
            # The register's clock a minute behind the PC's: a clock read in the next
            # second must not turn the change into a backward one.
            (["set clock-shift -60"], ["--datecs-time-change-safety-plan", "CFG", "--pc-now"], 0,
             "decision=AllowedForDryRunOnly", [62, 74, 76]),
            # A due Z report blocks the receipt, and the plan is the Z report's.
            ([old_shift], ["--datecs-preflight-check", "CFG"], 3,
             "For Z-required recovery planning use --datecs-z-report-safety-plan.", [62, 74, 76]),
            ([], ["--datecs-recovery-plan", "CFG"], 3, "Manually print Z report", [62, 74, 76]),
            ([old_shift], ["--datecs-time-change-safety-plan", "CFG", "--pc-now"], 3,
             "decision=BlockedZReportRequired", [62, 74, 76]),
            ([], ["--datecs-z-report-safety-plan", "CFG"] + z_flags, 0,
             "decision=RequiredButDryRunOnly", [62, 74, 76]),
            ([], ["--datecs-z-report-safety-plan", "CFG"], 3, "decision=BlockedNotConfirmed", [62, 74, 76]),
            (["set shift-opened-at none"], ["--datecs-z-report-safety-plan", "CFG"] + z_flags, 4,
             "decision=NotRequiredNeedsReview", [62, 74, 76]),
            # A register that answers -111024 to the clock or the receipt read:
            # the preflight names that command, and the Z-report and time-change
            # plans read the same answers the same way.
            (["fault cmd=62 action=error code=-111024"], ["--datecs-preflight-check", "CFG"], 3,
             "internalErrorCode=-111024 source=Command62", [62, 74, 76]),
            (["fault cmd=62 action=error code=-111024"], ["--datecs-z-report-safety-plan", "CFG"] + z_flags, 0,
             "zReportRequiredSource=Command62", [62, 74, 76]),
            (["fault cmd=76 action=error code=-111024"], ["--datecs-preflight-check", "CFG"], 3,
             "internalErrorCode=-111024 source=Command76", [62, 74, 76]),
            (["fault cmd=76 action=error code=-111024"], ["--datecs-z-report-safety-plan", "CFG"], 3,
             "zReportRequiredSource=Command76", [62, 74, 76]),
            (["fault cmd=76 action=error code=-111024"], ["--datecs-time-change-safety-plan", "CFG", "--pc-now"], 3,
             "decision=BlockedZReportRequired", [62, 74, 76]),
            ([], ["--datecs-time-sync-dry-run", "CFG", "--pc-now", "--confirm-action", "TIME_SYNC",
                  "--i-understand-this-changes-device-state", "--dry-run-only"], 0,
             "message=DATECS time sync dry-run frame built (not sent)", []),
            ([], ["--datecs-build-time-sync-command", "2026-03-15T10:30:00"], 0,
             "txHex=01 30 30 33 3C 20 30 30 33 3D 31 35 2D 30 33 2D 32 36 20 31 30 3A 33 30 3A 30 30 09 05 30 35 31 "
             "30 03", []),
            ([], ["--datecs-command-preview", "48", "CFG"], 0, "payloadText=1\t****\t1\t\t", []),
            ([], ["--datecs-real-time-sync", "CFG"], 2, "Command 61 was not sent.", []),
            ([], ["--datecs-real-z-report", "CFG"], 2, "No Z report was executed.", []),
            ([], ["--datecs-real-z-report", "CFG"], 2, "This tool does not take a Z report: take it on the "
             "register's keypad or from the tray application's menu.", []),
            ([], ["--datecs-recovery-action-info", "z_report"], 0, "warningEn=Z report is a fiscal operation. This "
             "tool does not take it: take the Z report on the register's keypad or from the tray application's menu.",
             []),
            ([], ["--datecs-confirm-recovery-action", "RESOLVE_RECEIPT_STATE", "--confirm-action",
                  "RESOLVE_RECEIPT_STATE"], 0, "message=Confirmation accepted; this tool does not carry out the action",
             []),
            ([], ["--datecs-known-good-smoke", "CFG"], 2, "No bytes were sent.", []),
            # A drift beyond the allowed minutes is a warning of the report, not a
            # failed check: exit 0.
            (["set clock-shift -3600"], ["--datecs-clock-drift-check", "CFG", "15"], 0, "severity=Warning", [62]),
            (["set clock-shift 3600"], ["--datecs-clock-drift-check", "CFG", "15"], 0,
             "messageEn=Device clock is within allowed drift.", [62]),
        ]
        for kind in ("TCP", "COM"):
            for controls, args, code, needle, commands in cases:
                for line in controls:
                    sim.command(line)
                before = len(received(sim))
                args = [configs[kind] if x == "CFG" else x for x in args]
                returncode, out, err = rig.run(args)
                what = kind + " " + " ".join(args[:1] + args[2:])
                if returncode != code:
                    fail("%s: exit code %d, expected %d\n%s\n%s" % (what, returncode, code, out, err))
                if needle not in out:
                    fail("%s: missing %r in\n%s" % (what, needle, out))
                if args[0] == "--datecs-recovery-plan" and code != 0 and "Test fiscal sale allowed" in out:
                    fail(what + ": a blocked plan offers a test sale\n" + out)
                if shows_number(out, "4821"):
                    fail(what + ": the operator password was printed")
                got = received(sim)[before:]
                if got != commands:
                    fail("%s: the register received %s, expected %s" % (what, got, commands))

        # The known-good smoke test speaks the older framing over the serial
        # line; this register answers it with a NAK, which proves the line.
        sim.command("reset-guard")
        before = len(received(sim))
        returncode, out, _ = rig.run(["--datecs-known-good-smoke", configs["COM"], "--execute-real-action"])
        if returncode != 0 or "classification=OK" not in out:
            fail("known-good smoke: exit code %d\n%s" % (returncode, out))
        if received(sim)[before:]:
            fail("known-good smoke: a frame was run")

        codes = received(sim)
        if any(c not in READS for c in codes):
            fail("a command that is not a read reached the register: %s" % sorted(set(codes) - READS))
        journal = sim.command("journal")
        if " duplicate " in journal:
            fail("a frame repeated the previous SEQ")
        raw = "".join(f.read_bytes().decode("latin-1") for f in sorted(rig.logs.glob("datecs_raw_*.log")))
        if raw.count(" PREFLIGHT result=") != 18:
            fail("expected 18 PREFLIGHT lines in the raw log, found %d" % raw.count(" PREFLIGHT result="))
        if shows_number(raw, "4821"):
            fail("the operator password reached the raw log")
        print("ok: %d read frames, no other command" % len(codes))
        return 0
    finally:
        rig.close()


if __name__ == "__main__":
    sys.exit(main())
