#!/usr/bin/env python3
"""Fails when the files of one module include each other in a circle.

A module is a folder whose CMakeLists.txt adds a library, as
tools/cmake_modules.py reads them for every source check (an OBJECT library
and zlv_app included). A unit is a header and its source (x.h and x.cpp
count as one); unit A uses
unit B when a file of A includes a file of B of the same module folder. Inside
every module the units must stand in layers, each using only units below it,
as the modules themselves do (tools/check-module-table.py).

The modules listed in STILL_LOOPING have such circles today: they are
reported, not failed, until they are mended (then take the module off the
list, so the circle cannot come back).

  tools/check-unit-loops.py [--root DIR]   check the tree (git's files)
  tools/check-unit-loops.py --self-test     check the checker on a scratch tree
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from cmake_modules import cmake_modules

STILL_LOOPING = set()

UNIT_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [p for p in out.decode("utf-8").split("\0") if p]


def module_folders(root):
    """The folders of the product's modules, as tools/cmake_modules.py reads
    the CMake files (tests, bench and fuzz are none)."""
    owners, _ = cmake_modules(root)
    return {folder for folder in owners if folder}


def unit_graph(root, folder, paths):
    """unit -> set of units of the same folder it includes."""
    edges = {}
    for path in paths:
        if os.path.dirname(path) != folder or not path.endswith(UNIT_SUFFIXES):
            continue
        unit = os.path.splitext(os.path.basename(path))[0]
        uses = edges.setdefault(unit, set())
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            continue  # deleted in the work tree, not yet in git
        for name in INCLUDE.findall(text):
            if os.path.dirname(name) == folder and name.endswith(UNIT_SUFFIXES):
                other = os.path.splitext(os.path.basename(name))[0]
                if other != unit:
                    uses.add(other)
    return {u: {v for v in uses if v in edges} for u, uses in edges.items()}


def loops(edges):
    """The strongly connected sets of more than one unit (Tarjan, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    unit = stack.pop()
                    on_stack.discard(unit)
                    group.append(unit)
                    if unit == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return sorted(found)


def describe(folder, group, edges):
    arrows = [f"{a} -> {b}" for a in group for b in sorted(edges[a]) if b in group]
    return f"{folder}: {len(group)} units in a circle: {', '.join(arrows)}"


def findings(root, paths, still_looping):
    """(failures, notes)"""
    failures, notes = [], []
    for folder in sorted(module_folders(root)):
        edges = unit_graph(root, folder, paths)
        groups = loops(edges)
        if folder in still_looping:
            if groups:
                notes.append(f"{folder} ({sum(len(g) for g in groups)} units)")
            else:
                notes.append(f"{folder}: no circle any more; take it off STILL_LOOPING in tools/check-unit-loops.py")
            continue
        failures.extend(describe(folder, g, edges) for g in groups)
    return failures, notes


def check(root):
    failures, notes = findings(root, tracked_files(root), STILL_LOOPING)
    for line in failures:
        print(line)
    listed = [n for n in notes if n.endswith(" units)")]
    if listed:
        print(f"note: still in circles, as listed: {', '.join(listed)}")
    for line in notes:
        if line not in listed:
            print(f"note: {line}")
    if failures:
        print(f"{len(failures)} circle(s) of includes inside a module; move what both sides need into a unit"
              " below them, or let the lower one own an interface the upper one provides")
        return 1
    print("unit loops: the files of every module stand in layers (modules listed as still looping aside)")
    return 0


def self_test():
    files = {
        "core/a/CMakeLists.txt": "zlv_module(zlv_core_a DEPS zlv_ui)\n",
        "core/a/x.h": '#include "core/a/y.h"\n',
        "core/a/x.cpp": '#include "core/a/x.h"\n',
        "core/a/y.h": "",
        "core/a/y.cpp": '#include "core/a/z.h"\n',  # y -> z -> x -> y
        "core/a/z.h": '#include "core/b/x.h"\n',   # another module's x: not an arrow
        "core/a/z.cpp": '#include "core/a/x.h"\n',
        "core/a/w.cpp": '// #include "core/a/w.h" in a comment is not read as an include\n'
                        '#include "core/a/x.h"\n',
        "core/b/CMakeLists.txt": "# zlv_module( in a comment only\nzlv_module(zlv_core_b)\n",
        "core/b/x.h": '#include "core/b/y.h"\n',
        "core/b/y.h": '#include "core/b/x.h"\n',   # a circle, but the module is listed
        "core/c/CMakeLists.txt": "zlv_module(zlv_core_c)\n",
        "core/c/p.h": "",
        "core/c/p.cpp": '#include "core/c/p.h"\n#include "core/c/q.h"\n',
        "core/c/q.h": '#include "core/c/p.h"\n',   # p.cpp uses q and q uses p.h: one circle
        "core/d/CMakeLists.txt": "zlv_module(zlv_core_d)\n",
        "core/d/s.h": "",
        "core/d/t.h": '#include "core/d/s.h"\n',   # layers
        # An OBJECT library's folder is a module too.
        "core/e/CMakeLists.txt": "add_library(zlv_core_e OBJECT m.cpp)\n",
        "core/e/m.h": '#include "core/e/n.h"\n',
        "core/e/n.h": '#include "core/e/m.h"\n',
        "tests/core/a/CMakeLists.txt": "zlv_module(zlv_test_a)\n",
        "tests/core/a/u.h": '#include "tests/core/a/v.h"\n',
        "tests/core/a/v.h": '#include "tests/core/a/u.h"\n',  # tests are not modules
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        failures, notes = findings(root, list(files), {"core/b", "core/d"})
    expected = [
        "core/a: 3 units in a circle: x -> y, y -> z, z -> x",
        "core/c: 2 units in a circle: p -> q, q -> p",
        "core/e: 2 units in a circle: m -> n, n -> m",
    ]
    expected_notes = [
        "core/b (2 units)",
        "core/d: no circle any more; take it off STILL_LOOPING in tools/check-unit-loops.py",
    ]
    if failures != expected or notes != expected_notes:
        print(f"self-test failed: {failures} {notes}, expected {expected} {expected_notes}")
        return 1
    print("unit loop check: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    return check(os.path.abspath(args.root))


if __name__ == "__main__":
    sys.exit(main())
