#!/usr/bin/env python3
"""The stress programs' check of the promise, on small made-up stores and
journals: each fault it exists to catch is caught, and a sound store passes."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from stress_lib import Journal, check_invariant, job_text  # noqa: E402


def receipt(slip, name, closed=True):
    lines = [f"receipt-open slip={slip} operator=1 till=1",
             f"sale slip={slip} name={name} group=1 price=1.00 qty=1 unit=buc total=1.00"]
    if closed:
        lines.append(f"receipt-close slip={slip} z=1 number={slip} total=1.00")
    return lines


class Fixture:
    def __init__(self, root):
        self.root = Path(root)
        self.store = self.root / "store"
        for d in ("input", "output", "error", "work", "recovery"):
            (self.store / d).mkdir(parents=True)
        self.entries = []
        self.dropped = {}
        self.never_sent = set()

    def job(self, name):
        self.dropped[name] = job_text(name, 1)
        return self.dropped[name]

    def put(self, where, name, text=None, meta=True):
        folder = self.store / where
        folder.mkdir(parents=True, exist_ok=True)
        (folder / (name + ".inp")).write_bytes((text or self.dropped[name]).encode())
        if meta and where.startswith(("work/", "recovery/")):
            (folder / "job.meta").write_text("jobId=x\n")

    def journal(self, *entries):
        for e in entries:
            self.entries += e if isinstance(e, list) else [e]
        path = self.root / "journal.log"
        path.write_text("".join(f"#{i + 1} 2026-01-01T00:00:00 {e}\n" for i, e in enumerate(self.entries)))
        return Journal(path)

    def check(self, journal, guard=None):
        return check_invariant(self.store, journal, self.dropped, guard or {}, lambda t: "02517985" in t,
                               never_sent=self.never_sent)


class CheckInvariant(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.f = Fixture(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_sound_store_passes(self):
        f = self.f
        f.job("A")  # printed and deleted
        f.job("B")
        f.put("input", "B")
        f.job("C")
        f.put("recovery/job-1", "C")
        f.job("D")
        f.put("error", "D")
        # Stopped after D's move to the error folder: its record says so.
        (f.store / "recovery" / "job-5").mkdir()
        (f.store / "recovery" / "job-5" / "job.meta").write_text("originalInputName=D.inp\nevidenceRef=C:\\x\\D.inp\n")
        # A job that cannot be sent, its refusal recorded.
        f.job("E")
        f.never_sent.add("E")
        f.put("recovery/job-6", "E", meta=False)
        (f.store / "recovery" / "job-6" / "job.meta").write_text(
            "reasonCode=invalid_inp\nmutationSafety=no_mutation_occurred\ncurrentStage=invalid_inp\n")
        (f.store / "output" / "A.out").write_text("S,1,02517985,0,0;A;\n")
        (f.store / "input" / ".zlv_write_probe_1_2").write_text("")
        (f.store / "recovery" / "job-1" / "job.meta.zlv-1-1.tmp").write_text("")
        self.assertEqual(f.check(f.journal(receipt(1, "A"), receipt(2, "C", closed=False))), [])

    def test_each_fault_is_caught(self):
        cases = [
            ("two receipts", lambda f: (f.job("A"), f.journal(receipt(1, "A"), receipt(2, "A"))), "2 receipts"),
            ("gone without a receipt", lambda f: (f.job("A"), f.journal()), "deleted without a closed receipt"),
            ("gone with an unclosed receipt", lambda f: (f.job("A"), f.journal(receipt(1, "A", closed=False))),
             "deleted without a closed receipt"),
            ("in two places", lambda f: (f.job("A"), f.put("input", "A"), f.put("recovery/job-1", "A"),
                                         f.journal()), "in 2 places"),
            ("in two places under two names",
             lambda f: (f.job("A"), f.put("recovery/job-1", "A"),
                        (f.store / "error" / "A-2.inp").write_bytes(f.dropped["A"].encode()), f.journal()),
             "its bytes are in 2 places"),
            ("payload changed", lambda f: (f.job("A"), f.put("recovery/job-1", "A", "S,1,half"), f.journal()),
             "differs"),
            ("recovery without a record", lambda f: (f.job("A"), f.put("recovery/job-1", "A", meta=False),
                                                     f.journal()), "no job.meta"),
            ("success result without a receipt",
             lambda f: (f.job("A"), f.put("recovery/job-1", "A"),
                        (f.store / "output" / "A.out").write_text("S,1,02517985,0,0;A;\n"), f.journal()),
             "result file says success"),
            ("temporary payload", lambda f: (f.job("A"), f.put("input", "A"),
                                             (f.store / "work" / "job-2").mkdir(),
                                             (f.store / "work" / "job-2" / "A.inp.zlv-1-1.tmp").write_text(""),
                                             f.journal()), "temporary file"),
            ("receipt of a job never dropped", lambda f: f.journal(receipt(1, "Z")), "never dropped"),
            ("record without its file",
             lambda f: (f.job("A"), f.put("error", "A"), (f.store / "recovery" / "job-3").mkdir(),
                        (f.store / "recovery" / "job-3" / "job.meta").write_text(
                            "originalInputName=A.inp\nevidenceRef=/elsewhere/B.inp\n"), f.journal()),
             "record without its file"),
            ("never-sent job reads as possibly printed",
             lambda f: (f.job("A"), f.never_sent.add("A"), f.put("recovery/job-4", "A"),
                        (f.store / "recovery" / "job-4" / "job.meta").write_text(
                            "reasonCode=invalid_inp\noriginalInputName=A.inp\nmutationSafety=unknown\n"
                            "currentStage=invalid_inp\n"), f.journal()),
             "reads as possibly printed"),
        ]
        for name, build, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                f = Fixture(d)
                journal = build(f)
                journal = journal[-1] if isinstance(journal, tuple) else journal
                breaks = f.check(journal)
                self.assertTrue(any(expected in b for b in breaks), f"{name}: {breaks}")

    def test_a_job_run_again_after_its_receipt_may_have_started(self):
        f = self.f
        f.job("A")
        # Killed right after command 48 (slip 1 open, nothing sold yet); a
        # second receipt for the job after that mark is a rerun.
        j = f.journal("receipt-open slip=1 operator=1 till=1")
        mark = j.count_lines
        f.put("recovery/job-1", "A")
        j = f.journal("receipt-cancel slip=1 total=0.00", receipt(2, "A"))
        self.assertTrue(any("run again" in b for b in f.check(j, {"A": (mark, "1")})))
        # Items of the receipt that was open at the kill are not a rerun.
        with tempfile.TemporaryDirectory() as d:
            g = Fixture(d)
            g.job("A")
            g.put("recovery/job-1", "A")
            j = g.journal(receipt(1, "A", closed=False))
            self.assertEqual(g.check(j, {"A": (0, "1")}), [])


if __name__ == "__main__":
    unittest.main()
