"""Shared pieces of the stress programs: the simulated register as a
process, the headless folder bridge as a process, job files, and the check
of the promise (every job in exactly one place, never two receipts, never
run again after its receipt may have started) from the folders and the
register's journal alone."""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

CONFIRM = ["--confirm-real-fiscal-receipt", "--i-understand-this-will-print-fiscal-receipt",
           "--execute-real-action"]


def arguments(program, count, default):
    """The command line the stress programs share: the program under test,
    zelvane-sim, a work folder (emptied), and how many of something."""
    resolved = lambda p: Path(p).resolve()  # noqa: E731
    ap = argparse.ArgumentParser()
    ap.add_argument(program, type=resolved)
    ap.add_argument("sim", type=resolved)
    ap.add_argument("work", type=resolved)
    ap.add_argument("--" + count, type=int, default=default)
    return ap


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)


def wait_for(predicate, seconds, step=0.01):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class Sim:
    """zelvane-sim on loopback TCP with a control port and a journal file."""

    def __init__(self, exe, work, extra=(), journal=None):
        self.journal = journal or work / "journal.log"
        self.out = open(work / "sim.out", "w+")
        args = [str(exe), "--tcp-port", "0", "--control-port", "0", "--guard-scope", "register",
                "--journal", str(self.journal)] + list(extra)
        self.proc = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT)
        if not wait_for(lambda: "ready" in (work / "sim.out").read_text(), 10):
            raise RuntimeError("zelvane-sim did not start: " + (work / "sim.out").read_text())
        text = (work / "sim.out").read_text()
        self.tcp_port = int(re.search(r"^tcp 127\.0\.0\.1:(\d+)$", text, re.M).group(1))
        self.control_port = int(re.search(r"^control 127\.0\.0\.1:(\d+)$", text, re.M).group(1))

    def control(self, line):
        """One control command; the answer's body lines (the last line is "OK")."""
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=30) as s:
            f = s.makefile("rw", newline="\n")
            f.readline()
            f.write(line + "\n")
            f.flush()
            body = []
            for answer in f:
                answer = answer.rstrip("\n")
                if answer == "OK":
                    return body
                if answer.startswith("ERROR"):
                    raise RuntimeError(f"control {line}: {answer}")
                body.append(answer)
            raise RuntimeError(f"control {line}: no answer")

    def state(self):
        return dict(l.split("=", 1) for l in self.control("state") if "=" in l)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.out.close()


class Wine:
    """Zelvane.exe under Wine: the prefix, drive letters mapped in it, and
    the Windows form of a host path (a mapped drive where one holds it,
    else Z:, the host's root)."""

    def __init__(self, prefix):
        self.prefix = Path(prefix).resolve()
        self.drives = {}  # letter -> host folder
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def map_drive(self, letter, folder):
        """The host folder as drive letter (another volume for the program
        when the folder lies on another file system)."""
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(Path(folder).resolve())
        self.drives[letter.upper()] = Path(folder).resolve()

    def unmap_drives(self):
        for letter in self.drives:
            link = self.prefix / "dosdevices" / (letter.lower() + ":")
            if link.is_symlink():
                link.unlink()
        self.drives = {}

    def path(self, host):
        host = Path(host).resolve()
        for letter, root in self.drives.items():
            if host == root or root in host.parents:
                return f"{letter}:\\" + "\\".join(host.relative_to(root).parts)
        return "Z:" + str(host).replace("/", "\\")


class Bridge:
    """zelvane --folder-bridge-real, started and killed by the harness.
    folders: host folders for "input", "error" and "archive" other than the
    store's own (archive: successful jobs are archived there instead of
    deleted). wine: a Wine to run Zelvane.exe under."""

    def __init__(self, exe, work, tcp_port, baud=0, poll_ms=100, stable_checks=1, stable_delay_ms=10, folders=None,
                 wine=None):
        self.exe, self.work = exe, work
        self.prefix = []  # a program to run the bridge under (strace)
        self.wine = wine
        self.store = work / "store"
        self.folders = {"input": self.store / "input", "error": self.store / "error"}
        self.folders.update(folders or {})
        for d in [self.folders[k] for k in sorted(self.folders)] + [self.store / "output", self.store / "logs"]:
            d.mkdir(parents=True, exist_ok=True)
        # The job store lies beside the settings file.
        self.settings = self.store / "Zelvane.ini"
        form = wine.path if wine else str
        lines = ["[Bridge]", f"inputFolder={form(self.folders['input'])}", "inputMask=*.inp",
                 f"outputFolder={form(self.store / 'output')}", f"errorFolder={form(self.folders['error'])}",
                 f"logFolder={form(self.store / 'logs')}", f"pollIntervalMs={poll_ms}", f"stableFileChecks={stable_checks}",
                 f"stableFileDelayMs={stable_delay_ms}"]
        if "archive" in self.folders:
            lines += ["successInputAction=Archive", f"archiveFolder={form(self.folders['archive'])}"]
        lines += ["[DATECS]", "connectionType=TCP", "tcpHost=127.0.0.1",
                  f"tcpPort={tcp_port}", "datecsOperatorPassword=9517", "defaultUnit=buc",
                  "[Application]", "uiLanguage=en"]
        self.settings.write_text("\n".join(lines) + "\n")
        self.proc = None
        self.runs = 0

    def start(self):
        self.runs += 1
        out = open(self.work / "bridge.out", "a")
        if self.wine:
            command = ["wine", str(self.exe), "--folder-bridge-real", self.wine.path(self.settings)]
            env = self.wine.env
        else:
            command = self.prefix + [str(self.exe), "--folder-bridge-real", str(self.settings)]
            env = None
        self.proc = subprocess.Popen(command + CONFIRM, stdout=out, stderr=subprocess.STDOUT, cwd=self.work, env=env)
        out.close()

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        if self.proc:
            self.proc.wait()
        self.proc = None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            # Under Wine the console's Ctrl+C does not reach the program:
            # it ends by itself after its idle minute.
            if not self.wine:
                self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(60 if not self.wine else 150)
            except subprocess.TimeoutExpired:
                self.kill()
        self.proc = None

    def rss_kib(self):
        try:
            for line in open(f"/proc/{self.proc.pid}/status"):
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return None


def job_text(name, lines=1):
    """A receipt whose item names carry the job's name, so that the journal
    tells which job a receipt belongs to."""
    rows = [f"S,1,______,_,__;{name}~unit~buc;A;1.00;1" for _ in range(lines)]
    rows.append(f"T,1,______,_,__;0;{lines}.00")
    return "\r\n".join(rows) + "\r\n"


def drop_job(store, name, text):
    """As the point-of-sale program does: written under another name, then
    renamed into the input folder's mask."""
    tmp = store / "input" / (name + ".writing")
    tmp.write_bytes(text.encode())
    os.replace(tmp, store / "input" / (name + ".inp"))


class Journal:
    """The register's journal, read as it grows: which job each receipt
    belongs to (its item names carry the job's name)."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.count_lines = 0
        self.slip_jobs = {}     # slip -> set of job names
        self.first_line = {}    # (job, slip) -> journal line of its first sale
        self.closed = set()
        self.kinds = {}
        self.last_rx = ""
        self.update()

    def update(self):
        if not self.path.exists():
            return self
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        for raw in data[:end].decode(errors="replace").splitlines():
            self.count_lines += 1
            m = re.match(r"#\d+ \S+ (\S+) ?(.*)$", raw)
            if not m:
                continue
            kind, text = m.groups()
            self.kinds[kind] = self.kinds.get(kind, 0) + 1
            if kind == "rx":
                self.last_rx = re.search(r"cmd=\d+", text).group(0) if "cmd=" in text else ""
            elif kind == "sale":
                sm = re.match(r"slip=(\d+) name=(\S+)", text)
                if sm:
                    slip, job = sm.groups()
                    self.slip_jobs.setdefault(slip, set()).add(job)
                    self.first_line.setdefault((job, slip), self.count_lines)
            elif kind == "receipt-close":
                self.closed.add(re.match(r"slip=(\d+)", text).group(1))
        return self

    def receipts(self):
        """job name -> [(slip, closed, line of its first sale)]."""
        out = {}
        for slip, jobs in self.slip_jobs.items():
            for job in jobs:
                out.setdefault(job, []).append((slip, slip in self.closed, self.first_line[(job, slip)]))
        return out

    def count(self, kind):
        return self.kinds.get(kind, 0)


def folders_of(store, folders=None):
    """The input, error and archive folders: the store's own unless given."""
    out = {"input": store / "input", "error": store / "error", "archive": store / "archive"}
    out.update(folders or {})
    return out


def store_places(store, folders=None):
    """job file name -> list of places it is found in."""
    places = {}

    def add(name, where):
        places.setdefault(name, []).append(where)

    for where, folder in folders_of(store, folders).items():
        if folder.exists():
            for f in folder.iterdir():
                add(f.name, where)
    for area in ("work", "recovery"):
        d = store / area
        if not d.exists():
            continue
        for job in d.iterdir():
            if not job.is_dir():
                add(job.name, area + "-stray")
                continue
            for f in job.iterdir():
                if f.name != "job.meta":
                    add(f.name, f"{area}/{job.name}")
    return places


# The reason codes that record no outcome, and those that say the register
# may have been changed: a record with either never proves that nothing
# was printed (what the operator reads as "may have been printed").
UNRECORDED_REASONS = {"", "claimed", "interrupted", "record_damaged", "legacy_stale_claim"}
MAY_HAVE_CHANGED_REASONS = {"ambiguous_post_mutation", "indeterminate_device_still_working",
                            "device_refused_no_error_code", "failure_after_possible_open_receipt", "nap_empty_data"}


def read_job_meta(path):
    """key -> value of a job.meta; empty when it cannot be read."""
    try:
        text = path.read_bytes().decode(errors="replace")
    except OSError:
        return {}
    return dict(line.split("=", 1) for line in text.split("\n") if "=" in line)


def reads_may_have_printed(meta):
    return not (meta.get("mutationSafety") == "no_mutation_occurred" and
                meta.get("reasonCode", "") not in UNRECORDED_REASONS and
                meta.get("reasonCode", "") not in MAY_HAVE_CHANGED_REASONS)


def check_records(store, folders, never_sent):
    """Every record in recovery/ says only what is true of its job: a job
    never sent never reads "may have been printed" once its outcome was
    recorded (a claim stopped before it was is not known to be unsent: the
    record before the first fiscal command may have been lost), and no
    record is without its file unless it says where the file went and the
    file is there."""
    breaks = []
    recovery = store / "recovery"
    if not recovery.exists():
        return breaks
    for job in recovery.iterdir():
        meta_path = job / "job.meta"
        if not job.is_dir() or not meta_path.exists():
            continue
        meta = read_job_meta(meta_path)
        payloads = [f for f in job.iterdir() if not f.name.startswith("job.meta") and ".zlv-" not in f.name]
        name = meta.get("originalInputName") or (payloads[0].name if payloads else job.name)
        if not payloads:
            # The recorded place, in this system's or the Windows form.
            gone_to = meta.get("evidenceRef", "").replace("\\", "/").rsplit("/", 1)[-1]
            if not gone_to or not any((folders[d] / gone_to).exists() for d in ("input", "error", "archive")):
                breaks.append(f"{name}: recovery/{job.name} has a record without its file "
                              f"(evidenceRef={meta.get('evidenceRef', '')!r})")
        stem = name.rsplit(".", 1)[0]
        if (stem in never_sent and reads_may_have_printed(meta) and
                meta.get("currentStage", "") not in ("claimed", "interrupted")):
            breaks.append(f"{name}: never sent, but recovery/{job.name} reads as possibly printed "
                          f"(reasonCode={meta.get('reasonCode')}, mutationSafety={meta.get('mutationSafety')}, "
                          f"currentStage={meta.get('currentStage')})")
    return breaks


def is_temporary_name(name):
    """A temporary file of the program (a record's or a move's copy not yet
    renamed into place): never a copy of a job."""
    return name.startswith(("job.meta", ".zlv_write_probe_")) or ".zlv-" in name or name.endswith(
        (".tmp", ".writing"))


def places_by_content(store, folders=None):
    """bytes -> every place (input, error, archive, work/<id>, recovery/<id>)
    a file with those bytes lies in: a job is one place whatever its name."""
    found = {}

    def add(path, where):
        try:
            data = path.read_bytes()
        except OSError:
            return
        found.setdefault(data, []).append(where)

    for where, folder in folders_of(store, folders).items():
        if folder.exists():
            for f in folder.iterdir():
                if f.is_file() and not is_temporary_name(f.name):
                    add(f, f"{where}/{f.name}")
    for area in ("work", "recovery"):
        d = store / area
        if not d.exists():
            continue
        for job in d.iterdir():
            if job.is_dir() and not job.is_symlink():
                for f in job.iterdir():
                    if f.is_file() and not is_temporary_name(f.name):
                        add(f, f"{area}/{job.name}/{f.name}")
    return found


def check_invariant(store, journal, dropped, rerun_guard, result_success, folders=None, never_sent=()):
    """The promise, from the folders and the journal alone. dropped: name ->
    the text written. rerun_guard: name -> journal mark at the moment the
    job was found in the work area after a kill (its receipt may have
    started; it must never print after that mark). folders: the input,
    error and archive folders when they are not the store's own.
    never_sent: the names of jobs that cannot be sent (not job files).
    Returns a list of breaks."""
    breaks = []
    folders = folders_of(store, folders)
    breaks += check_records(store, folders, set(never_sent))
    places = store_places(store, folders)
    by_content = places_by_content(store, folders)
    receipts = journal.receipts()
    for name, text in dropped.items():
        file = name + ".inp"
        where = places.pop(file, [])
        # By content: a copy under another name (an archive's "-2") is the
        # job in a second place as well.
        copies = by_content.get(text.encode(), [])
        if len(copies) > 1:
            breaks.append(f"{name}: its bytes are in {len(copies)} places: {copies}")
        got = receipts.get(name, [])
        closes = [g for g in got if g[1]]
        if len(got) > 1:
            breaks.append(f"{name}: {len(got)} receipts in the journal (slips {[g[0] for g in got]})")
        if len(where) > 1:
            breaks.append(f"{name}: in {len(where)} places: {where}")
        if not where:
            # Gone from every folder: only after a confirmed receipt.
            if len(closes) != 1:
                breaks.append(f"{name}: deleted without a closed receipt in the journal")
        for w in where:
            if w.startswith(("work/", "recovery/")):
                job = store / w
                payload = job / file
                if payload.read_bytes().decode(errors="replace") != text:
                    breaks.append(f"{name}: the payload in {w} differs from the job file written")
                # A kill between the claim and its record leaves a work job
                # without one; the next start must settle it.
                if w.startswith("recovery/") and not (job / "job.meta").exists():
                    breaks.append(f"{name}: {w} has no job.meta")
            elif w in ("input", "error", "archive"):
                f = folders[w] / file
                if f.read_bytes().decode(errors="replace") != text:
                    breaks.append(f"{name}: the file in {w} differs from the job file written")
        if name in rerun_guard:
            mark, open_slip = rerun_guard[name]
            if any(line > mark and slip != open_slip for slip, _, line in got):
                breaks.append(f"{name}: run again after its receipt may have started")
        out = store / "output" / (name + ".out")
        if out.exists() and result_success(out.read_text(errors="replace")) and len(closes) != 1:
            breaks.append(f"{name}: its result file says success but the journal has no closed receipt")
    for file, where in places.items():
        if file.endswith(".tmp") or ".zlv-" in file:
            # A record's temporary file is what a kill during its write
            # leaves; a temporary copy of a job file is never a payload.
            if not file.startswith("job.meta") and any(w.startswith(("work/", "recovery/")) for w in where):
                breaks.append(f"temporary file {file} left as a payload in {where}")
            continue
        if file.endswith(".writing"):
            continue
        if file.startswith(".zlv_write_probe_") and all(w in ("input", "error", "archive") for w in where):
            # A folder's write probe that a kill left behind: an empty file
            # outside the input mask, never taken for a job.
            continue
        breaks.append(f"unknown file {file} in {where}")
    for name in receipts:
        if name not in dropped:
            breaks.append(f"a receipt for {name}, which was never dropped")
    return breaks


def store_summary(store, journal, folders=None):
    """The run's outcome in one line: receipts, and where the jobs ended."""
    folders = folders_of(store, folders)
    closed = sum(1 for r in journal.receipts().values() for g in r if g[1])
    count = lambda d, pattern="*": len(list(d.glob(pattern))) if d.exists() else 0  # noqa: E731
    text = (f"receipts closed: {closed}, kept in recovery: {count(store / 'recovery')}, "
            f"error folder: {count(folders['error'], '*.inp')}, result files: {count(store / 'output', '*.out')}")
    if folders["archive"].exists():
        text += f", archived: {count(folders['archive'], '*.inp')}"
    moves = sum(count(folders[d], "*.zlv-move-*.tmp") for d in ("error", "archive"))
    return text + f", temporary move copies left by kills: {moves}"


def finish(breaks):
    """Prints the breaks; the exit code of the run."""
    print(f"  invariant breaks: {len(breaks)}")
    for b in breaks:
        print("BREAK: " + b)
    return 1 if breaks else 0
