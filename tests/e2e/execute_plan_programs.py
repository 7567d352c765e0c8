#!/usr/bin/env python3
"""--datecs-execute-print-plan as an operator runs it, against the zelvane-sim
program over TCP and over a serial line (the simulator's pty): exit codes,
what the program printed and wrote, and what the register's journal saw.

Native:  execute_plan_programs.py --exe zelvane --sim zelvane-sim --source SRC --work DIR
Windows: execute_plan_programs.py --exe Zelvane.exe --emulator wine-run.sh --sim <native zelvane-sim>
                                  --wineprefix PREFIX --source SRC --work DIR
The simulator harness is the device link's (tests/devicelink/link_programs.py).
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "devicelink"))
from link_programs import SKIP, Simulator, fail, raw_records, shows_number  # noqa: E402

COM = "COM15"
CONFIRM = ["--confirm-real-fiscal-receipt", "--i-understand-this-will-print-fiscal-receipt",
           "--execute-real-action"]


def journal_lines(sim, kind):
    lines = []
    for line in sim.command("journal").splitlines():
        words = line.split()  # "#N time kind details"
        if len(words) >= 3 and words[0].startswith("#") and words[2] == kind:
            lines.append(line)
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--sim", required=True)
    ap.add_argument("--wineprefix", default="")
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()

    if not os.path.exists(a.sim):
        print("skipped: no native simulator at " + a.sim + " (build the native tree first)")
        return SKIP
    windows = bool(a.wineprefix)
    work = pathlib.Path(a.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    for job in pathlib.Path(a.source, "examples").glob("*.inp"):
        shutil.copy(job, work)
    logs = work / "logs"

    def program_path(p):
        return "Z:" + str(p).replace("/", "\\") if windows else str(p)

    env = dict(os.environ)
    sims = []
    link = None

    def start(kind, faults=()):
        """A fresh register (with faults) and the configuration reaching it."""
        nonlocal link
        sim = Simulator(a.sim, work / ("journal-%d.log" % len(sims)))
        sims.append(sim)
        for rule in faults:
            sim.command("fault " + rule)
        if kind == "COM":
            if windows:
                dosdevices = pathlib.Path(a.wineprefix) / "dosdevices"
                dosdevices.mkdir(parents=True, exist_ok=True)
                link = dosdevices / COM.lower()
                if link.is_symlink() or link.exists():
                    link.unlink()
                link.symlink_to(sim.pty)
            else:
                env["ZELVANE_" + COM] = sim.pty
        (work / "zelvane.cfg").write_text(
            "connectionType=%s\ncomPort=%s\nbaudRate=115200\ntcpHost=127.0.0.1\ntcpPort=%d\n"
            "logFolder=%s\ndefaultUnit=buc\n" % (kind, COM, sim.tcp, program_path(logs)))
        return sim

    def run(what, args, code, tool="--datecs-execute-print-plan"):
        command = ([a.emulator] if a.emulator else []) + [a.exe, tool] + args
        r = subprocess.run(command, env=env, capture_output=True, timeout=300, cwd=work)
        out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        err = r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        if r.returncode != code:
            fail("%s: exit code %d, expected %d\n%s\n%s" % (what, r.returncode, code, out, err))
        return out, err

    def expect(what, condition, detail=""):
        if not condition:
            fail(what + (": " + detail if detail else ""))

    try:
        # A sample receipt over TCP: printed once with its total, report and result file written.
        sim = start("TCP")
        out, _ = run("TCP receipt", ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM +
                     ["--out", "sale.out", "--result-report", "report.txt"], 0)
        for needle in ("planCommandCount=6", "finalStatus=Success", "outFile=sale.out",
                       "resultReport=report.txt", "connectionType=TCP", "tcpOpened=yes"):
            expect("TCP receipt", needle in out, "missing " + needle + " in\n" + out)
        for needle in ("comPort=", "comOpened=", "serialSetupMode="):
            expect("TCP receipt: nothing of a serial port", needle not in out, needle + " in\n" + out)
        closes = journal_lines(sim, "receipt-close")
        expect("TCP receipt: one receipt", len(closes) == 1, str(closes))
        expect("TCP receipt: its total", "total=6.85" in closes[0], closes[0])
        expect("TCP receipt: report file", "DATECS Direct print plan execution" in
               (work / "report.txt").read_text())
        # The report file and the logs reach the disk with CR LF in both builds.
        for name, path in [("report file", work / "report.txt")] + \
                [(p.name, p) for p in logs.glob("datecs_direct_execution_*.log")]:
            data = path.read_bytes()
            expect("TCP receipt: %s line ends" % name,
                   data.count(b"\n") > 0 and data.count(b"\n") == data.count(b"\r\n"), repr(data[:200]))
        log_text = "".join(p.read_text() for p in logs.glob("datecs_direct_execution_*.log"))
        for needle in ("\ncomOpened=no\n", "\nserialPortOpenCount=0\n", "\nserialSetupMode=\n", "\ntcpOpened=yes\n"):
            expect("TCP receipt: execution log", needle in log_text.replace("\r\n", "\n"), needle)
        result = (work / "sale.out").read_text().replace("\r\n", "\n").split("\n")
        expect("TCP receipt: result file", len(result) == 4 and all(",0;" in x for x in result), str(result))
        expect("TCP receipt: execution log", list(logs.glob("datecs_direct_execution_*.log")))
        records, raw = raw_records(logs)
        # The identity, the print width and the six steps of the plan.
        expect("TCP receipt: one raw record per frame", records == 8, "%d records" % records)
        for text in [out, raw] + [f.read_text(errors="replace") for f in logs.glob("*.log")]:
            expect("the operator password in clear", not shows_number(text, "9517"))

        # The same over a serial line, twice back to back: each frame runs.
        sim = start("COM")
        for n in (1, 2):
            out, _ = run("serial receipt %d" % n, ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM, 0)
            expect("serial receipt %d" % n, "finalStatus=Success" in out, out)
            expect("serial receipt %d: receipts" % n, len(journal_lines(sim, "receipt-close")) == n)
            expect("serial receipt %d: no repeated SEQ" % n, "duplicate" not in sim.kinds())

        # The close ran but its answer was lost: undetermined, and no result file.
        sim = start("TCP", ["cmd=56 action=lost"])
        out, err = run("lost close", ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM + ["--out", "lost.out"], 11)
        expect("lost close", "finalStatus=Unknown" in out, out)
        expect("lost close", "No .out file written" in err, err)
        expect("lost close: no result file", not (work / "lost.out").exists())
        expect("lost close: the receipt printed once", len(journal_lines(sim, "receipt-close")) == 1)

        # The register refused the close (empty data, refusal bits, the receipt still
        # open), or answered it OK while the receipt still shows open: never a
        # printed receipt, no result file, no second close sent.
        for rule, code, status in (("cmd=56 action=status bits=not-permitted exec=0", 1, "finalStatus=Failed"),
                                   ("cmd=56 action=refuse code=-111018", 1, "finalStatus=Failed"),
                                   ("cmd=56 action=reply data=3009", 11, "finalStatus=Unknown")):
            sim = start("TCP", [rule])
            out, _ = run(rule, ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM + ["--out", "refused.out"], code)
            expect(rule, status in out, out)
            result = work / "refused.out"
            if code == 11:
                expect(rule + ": no result file", not result.exists())
            else:
                last = result.read_text().replace("\r\n", "\n").strip().split("\n")[-1]
                expect(rule + ": the payment line failed", last.startswith("T,") and ",3,0;" not in last, last)
                result.unlink()
            expect(rule + ": nothing closed", not journal_lines(sim, "receipt-close"))
            expect(rule + ": one close sent", len([x for x in journal_lines(sim, "rx") if "cmd=56" in x]) == 1)

        # The register asks more than the job pays (its total is 3 cents above
        # the job's, or its answer to the only payment says so): no close is
        # sent after the "D" answer, the receipt stays open, exit 1.
        for what, rules, state in (("D answer", ["cmd=53 action=reply exec=1 data=30094409302E303309"], None),
                                   ("register total above the job's", [], "total-skew 0.03")):
            sim = start("TCP", rules)
            if state:
                sim.command("set " + state)
            out, _ = run(what, ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM + ["--out", "short.out"], 1)
            expect(what, "finalStatus=Failed" in out, out)
            expect(what, "the register expects 0.03 more than the job pays" in out, out)
            rx = [x for x in journal_lines(sim, "rx")]
            expect(what + ": no close after the payment", not [x for x in rx if "cmd=56" in x], "\n".join(rx))
            expect(what + ": the receipt stays open", "receipt=fiscal" in sim.command("state"))
            (work / "short.out").unlink(missing_ok=True)

        # A last payment answered "D" with nothing left to pay goes on to the
        # close, whose answer decides.
        sim = start("TCP", ["cmd=53 action=reply exec=1 data=30094409302E303009"])
        out, _ = run("D 0.00", ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM, 0)
        expect("D 0.00", "finalStatus=Success" in out, out)
        expect("D 0.00: one receipt", len(journal_lines(sim, "receipt-close")) == 1)

        # A close answered with a code while its receipt still shows open:
        # undetermined, no result file, and the register's code reported.
        sim = start("TCP", ["cmd=56 action=error code=-111016"])
        out, _ = run("close answered -111016", ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM +
                     ["--out", "coded.out"], 11)
        for needle in ("finalStatus=Unknown", "command 56 was answered with code -111016 but its status bytes say",
                       "Command 56 was answered with DATECS/device code -111016"):
            expect("close answered -111016", needle in out, "missing " + needle + " in\n" + out)
        log_text = "".join(p.read_text() for p in logs.glob("datecs_direct_execution_*.log")).replace("\r\n", "\n")
        expect("close answered -111016: execution log", "\nfailedDeviceResultCode=-111016\n" in log_text)
        expect("close answered -111016: no result file", not (work / "coded.out").exists())

        # A Z report or a drawer opening goes only after command 76 showed no
        # document open: nothing is sent onto an open receipt or an unread state.
        (work / "z.inp").write_text("A;Z\n")
        (work / "o.inp").write_text("O\n")
        for state, fault, words in (("receipt fiscal", None, "a fiscal receipt is open on the register"),
                                    ("receipt none", "cmd=76 action=error code=-112003",
                                     "the register's receipt state was not read")):
            for job in ("z.inp", "o.inp"):
                sim = start("TCP", [fault] if fault else [])
                sim.command("set " + state)
                what = "%s with %s" % (job, state if not fault else "76 unread")
                _, err = run(what, [job, "zelvane.cfg"] + CONFIRM, 10)
                expect(what, words in err and "No fiscal command was sent." in err, err)
                rx = journal_lines(sim, "rx")
                expect(what + ": nothing sent", not [x for x in rx if "cmd=69" in x or "cmd=106" in x],
                       "\n".join(rx))
        sim = start("TCP")
        for job in ("z.inp", "o.inp"):
            out, _ = run(job + " on a closed register", [job, "zelvane.cfg"] + CONFIRM, 0)
        expect("Z and drawer on a closed register", journal_lines(sim, "report-z") and journal_lines(sim, "drawer"),
               sim.command("journal"))

        # A 32-column register: a 40-character text line is planned with the
        # register's width, cut to 30 and printed, never refused halfway.
        sim = start("TCP")
        sim.command("set print-columns 32")
        (work / "wide_text.inp").write_text("S;Milk~unit~buc;A;1.00;1\nP;" + "w" * 40 + ";1\nT\n")
        out, _ = run("32 columns", ["wide_text.inp", "zelvane.cfg"] + CONFIRM, 0)
        texts = journal_lines(sim, "text")
        expect("32 columns: cut to 30", len(texts) == 1 and texts[0].endswith("text=" + "w" * 30), str(texts))
        expect("32 columns: nothing refused", not journal_lines(sim, "refused"))

        # NAK to a sale: stopped there, no retry, nothing after it.
        sim = start("TCP", ["cmd=49 action=nak"])
        out, _ = run("NAK", ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM + ["--out", "nak.out"], 1)
        expect("NAK", "49 PROTOCOL_ERR message=Device returned NAK. No automatic retry was performed." in out, out)
        kinds = sim.kinds()
        # The identity, the print width, the open and the refused sale.
        expect("NAK: frames", kinds.count("rx") == 4, str(kinds))
        expect("NAK: no sale", "sale" not in kinds)
        first = (work / "nak.out").read_text().split("\n")[0]
        expect("NAK: result code of the sale", first.startswith("S,1,02517985,0,1;"), first)

        # Refusals before anything reaches the register.
        frames = sim.kinds().count("rx")
        out, _ = run("two flags missing", ["cash_sale_units.inp", "zelvane.cfg", CONFIRM[0]], 2)
        expect("two flags missing", out.endswith("Real fiscal receipt execution requires explicit confirmation.\n"
                                                 "No COM was opened.\nNo fiscal command was sent.\n"), out)
        out, err = run("--out without a path", ["cash_sale_units.inp", "zelvane.cfg"] + CONFIRM + ["--out"], 1)
        expect("--out without a path prints nothing", out == "" and err == "", out + err)
        _, err = run("invalid job", ["invalid.inp", "zelvane.cfg"] + CONFIRM, 10)
        expect("invalid job", "Print plan build failed." in err, err)
        expect("refusals reached the register", sim.kinds().count("rx") == frames)

        # Every file a printing tool writes after printing is checked before
        # anything is sent: a path that cannot take it, or that names the job,
        # the configuration or the other output, is refused with 2.
        sim = start("TCP")
        shutil.copy(work / "cash_sale_units.inp", work / "job.inp")
        (work / "a_folder").mkdir()
        job_bytes = (work / "job.inp").read_bytes()
        cfg_bytes = (work / "zelvane.cfg").read_bytes()
        real_job = "--process-job-real"
        for what, tool, args, reason in (
                ("result file is a folder", real_job, ["job.inp", "a_folder", "zelvane.cfg"], "it is a folder"),
                ("result file in a missing folder", real_job, ["job.inp", "missing/r.out", "zelvane.cfg"],
                 "its folder does not exist"),
                ("result file is the job", real_job, ["job.inp", "job.inp", "zelvane.cfg"], "the job file itself"),
                ("report is the job", real_job, ["job.inp", "r.out", "zelvane.cfg", "--result-report", "job.inp"],
                 "the job file itself"),
                ("report is the result file", real_job,
                 ["job.inp", "r.out", "zelvane.cfg", "--result-report", "r.out"], "it names the result file"),
                ("report is the configuration", real_job,
                 ["job.inp", "r.out", "zelvane.cfg", "--result-report", "zelvane.cfg"], "the configuration file"),
                ("report is a folder", real_job, ["job.inp", "r.out", "zelvane.cfg", "--result-report", "a_folder"],
                 "it is a folder"),
                ("report in a missing folder", real_job,
                 ["job.inp", "r.out", "zelvane.cfg", "--result-report", "missing/r.txt"], "its folder does not exist"),
                ("--out is the configuration", None, ["job.inp", "zelvane.cfg", "--out", "zelvane.cfg"],
                 "the configuration file"),
                ("report is the configuration", None, ["job.inp", "zelvane.cfg", "--result-report", "zelvane.cfg"],
                 "the configuration file"),
                ("--out and the report one file", None,
                 ["job.inp", "zelvane.cfg", "--out", "same.txt", "--result-report", "same.txt"], "it names the")):
            frames = sim.kinds().count("rx")
            arguments = args[:3] + CONFIRM + args[3:] if tool else args[:2] + CONFIRM + args[2:]
            _, err = run(what, arguments, 2, tool or "--datecs-execute-print-plan")
            expect(what, "No fiscal command was sent." in err and reason in err, err)
            expect(what + ": nothing sent", sim.kinds().count("rx") == frames)
            expect(what + ": job and configuration kept", (work / "job.inp").read_bytes() == job_bytes and
                   (work / "zelvane.cfg").read_bytes() == cfg_bytes)
            expect(what + ": nothing written", not (work / "r.out").exists() and not (work / "same.txt").exists()
                   and not (work / "missing").exists())

        # A write that still fails after the receipt printed exits 11 (printed,
        # not answered): the folder goes away while the register closes the receipt.
        def printed_then_folder_gone(what, tool, args, folder):
            sim = start("TCP", ["cmd=56 action=delay ms=4000 syn=1"])
            (work / folder).mkdir()
            command = ([a.emulator] if a.emulator else []) + [a.exe, tool] + args
            proc = subprocess.Popen(command, env=env, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for _ in range(1500):
                if [x for x in journal_lines(sim, "rx") if "cmd=56" in x]:
                    break
                time.sleep(0.02)
            shutil.rmtree(work / folder)
            out, err = proc.communicate(timeout=300)
            out = out.decode("utf-8", "replace").replace("\r\n", "\n")
            err = err.decode("utf-8", "replace").replace("\r\n", "\n")
            expect(what + ": exit 11", proc.returncode == 11, "%d\n%s\n%s" % (proc.returncode, out, err))
            expect(what + ": printed once", len(journal_lines(sim, "receipt-close")) == 1)
            return out, err

        printed_then_folder_gone("result file after printing", real_job,
                                 ["job.inp", "gone/job.out", "zelvane.cfg"] + CONFIRM, "gone")
        _, err = printed_then_folder_gone("report after printing", real_job,
                                          ["job.inp", "job.out", "zelvane.cfg"] + CONFIRM +
                                          ["--result-report", "gone/report.txt"], "gone")
        expect("report after printing: said", "Result report not written" in err, err)
        expect("report after printing: the result file", (work / "job.out").exists())
        _, err = printed_then_folder_gone("plan report after printing", "--datecs-execute-print-plan",
                                          ["job.inp", "zelvane.cfg"] + CONFIRM +
                                          ["--result-report", "gone/report.txt"], "gone")
        expect("plan report after printing: said", "Result report not written" in err, err)

        # Settings that would send a job round again, or put a result file
        # outside its folder, stop the headless bridge before it takes a job.
        sim = start("TCP")
        store = work / "store"
        for what, extra, message in (
                ("archive folder .", "successInputAction=Archive\narchiveFolder=.\n",
                 "archiveFolder is the inputFolder"),
                ("archive folder the input folder",
                 "successInputAction=Archive\narchiveFolder=%s\n" % program_path(store / "input"),
                 "archiveFolder is the inputFolder"),
                ("error folder the input folder", "errorFolder=%s\n" % program_path(store / "input"),
                 "errorFolder is the inputFolder"),
                ("result files taken as jobs",
                 "outputFolder=%s\noutputExtension=.inp\n" % program_path(store / "input"),
                 "outputFolder is the inputFolder and a result file's name matches inputMask"),
                ("a separator in the time stamp",
                 "appendDateTimeToOutput=true\noutputDateTimeFormat=%s\n" % ("\\..\\..\\yyyy" if windows else
                                                                               "/../../yyyy"),
                 "outputDateTimeFormat must give a file name"),
                ("a colon in the time stamp", "appendDateTimeToOutput=true\noutputDateTimeFormat=HH:mm\n",
                 "outputDateTimeFormat must give a file name: it would hold ':'")):
            shutil.rmtree(store, ignore_errors=True)
            (store / "input").mkdir(parents=True)
            shutil.copy(work / "cash_sale_units.inp", store / "input" / "a.inp")
            (work / "Zelvane.ini").write_text(
                "[Bridge]\ninputFolder=%s\ninputMask=*.inp\noutputFolder=%s\nerrorFolder=%s\nlogFolder=%s\n%s"
                "[DATECS]\nconnectionType=TCP\ntcpHost=127.0.0.1\ntcpPort=%d\ndefaultUnit=buc\n"
                "datecsOperatorPassword=9517\n[Application]\nuiLanguage=en\n" % (
                    program_path(store / "input"), program_path(store / "output"), program_path(store / "error"),
                    program_path(store / "logs"), extra, sim.tcp))
            frames = sim.kinds().count("rx")
            out, _ = run(what, ["Zelvane.ini"] + CONFIRM, 2, "--folder-bridge-real")
            expect(what, "validation error: " + message in out, out)
            expect(what + ": nothing sent", sim.kinds().count("rx") == frames)
            expect(what + ": the job untouched", (store / "input" / "a.inp").exists())

        print("ok: execute-print-plan against zelvane-sim over TCP and a serial line")
        return 0
    finally:
        for sim in sims:
            sim.stop()
        if link is not None and link.is_symlink():
            link.unlink()


if __name__ == "__main__":
    sys.exit(main())
