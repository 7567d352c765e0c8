#!/usr/bin/env python3
"""Fails when a file of a module includes a header of a module that its
module does not depend on, directly or through the modules it depends on, by
the CMake files: an include that runs up the table of the README, or that
would close a circle, is caught before it builds by accident.

A module is a folder with its CMakeLists.txt: the zlv_module() calls, and the
other libraries it adds (zlv_app in app/, zlv_sim in tools/sim/, an OBJECT
library) with their target_link_libraries, read by tools/cmake_modules.py
(the reader tools/check-module-table.py and tools/check-unit-loops.py use
too); a library named or linked through a CMake variable fails the check. A file belongs to the module of the deepest such
folder above it; both platform layers (platform/posix/, platform/windows/)
are zlv_platform, and so are the interfaces in platform/ itself. A module's
dependencies are its DEPS, or its zlv_ link libraries, whichever build they
are named for (the Windows-only ones included). The tests, benchmarks and
fuzz targets are not modules and are not checked; a module may include
nothing of theirs. Includes are taken from every line, whatever #if they
stand under, and named from the top of the tree ("core/util/path.h") or
from the including file's folder.

  tools/check-layers.py [--root DIR]   check the tree (git's files)
  tools/check-layers.py --self-test     check the checker on a scratch tree
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from cmake_modules import cmake_modules

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".inc", ".tcc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def reach(deps, target):
    """Every module target depends on, directly or through others."""
    seen = set()
    todo = list(deps.get(target, ()))
    while todo:
        d = todo.pop()
        if d in seen:
            continue
        seen.add(d)
        todo.extend(deps.get(d, ()))
    return seen


def module_of(owners, path):
    folder = os.path.dirname(path)
    while True:
        if folder in owners:
            return owners[folder]
        if not folder:
            return None
        folder = os.path.dirname(folder)


def resolve(root, path, name):
    """The included file as a path from the top of the tree, or None when it
    is not one of the tree's files (a system or third-party header)."""
    for candidate in (name, os.path.join(os.path.dirname(path), name)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [p for p in out.decode("utf-8").split("\0") if p.endswith(SOURCE_SUFFIXES)]


def short(target):
    return target[len("zlv_core_"):] if target.startswith("zlv_core_") else target


def violations(root, paths):
    # A library or a link the CMake reader cannot follow is a hole in this
    # check: it fails too.
    found = []
    owners, deps = cmake_modules(root, found)
    reaches = {t: reach(deps, t) for t in deps}
    for path in paths:
        own = module_of(owners, path)
        if own is None:
            continue  # tests, benchmarks, fuzz targets, files outside any module
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except FileNotFoundError:
            continue  # deleted in the work tree, not yet in git
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(re.sub(r"/\*.*?\*/", " ", line))
            if not m:
                continue
            header = resolve(root, path, m.group(1))
            if header is None:
                continue
            theirs = module_of(owners, header)
            if theirs == own or theirs in reaches.get(own, ()):
                continue
            if theirs is None:
                found.append(f"{path}:{number}: includes {header}, which belongs to no module of the product")
            else:
                below = ", ".join(sorted(short(t) for t in reaches.get(own, ()))) or "nothing"
                found.append(f"{path}:{number}: includes {header} of {theirs}, which {own} does not depend on"
                             f" (it reaches: {below})")
    return found


def check(root):
    found = violations(root, tracked_sources(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the module DEPS; include only modules below yours,"
              " or change the DEPS and the README's table if the architecture really changes")
        return 1
    print("layers: every include stays inside its module or the modules its DEPS reach")
    return 0


def self_test():
    files = {
        "platform/posix/CMakeLists.txt": "zlv_module(zlv_platform SYSTEM_LIBS Threads::Threads)\n",
        "platform/windows/CMakeLists.txt": "zlv_module(zlv_platform SYSTEM_LIBS bcrypt)\n",
        "platform/link.h": "",
        "platform/posix/link.cpp": '#include "platform/link.h"\n#include "platform/windows/win.h"\n',
        "platform/windows/win.h": "",
        "core/util/CMakeLists.txt": "zlv_module(zlv_core_util DEPS zlv_platform)\n",
        "core/files/CMakeLists.txt": "# zlv_module(zlv_core_files DEPS zlv_core_shell)\n"
                                     "zlv_module(zlv_core_files DEPS zlv_core_util)\n",
        "core/shell/CMakeLists.txt": "zlv_module(zlv_core_shell DEPS zlv_core_files\n  SYSTEM_LIBS zlv_core_gui)\n",
        "core/gui/CMakeLists.txt": "zlv_module(zlv_core_gui DEPS zlv_core_shell)\n",
        "app/CMakeLists.txt": "add_library(zlv_app STATIC ${srcs})\n"
                              "target_link_libraries(zlv_app PUBLIC zlv_core_files)\n"
                              "if(WIN32)\n  target_link_libraries(zlv_app PUBLIC zlv_core_gui)\nendif()\n",
        "tools/sim/CMakeLists.txt": "add_library(zlv_sim STATIC ${srcs})\ntarget_link_libraries(zlv_sim PUBLIC Threads::Threads)\n",
        "core/util/path.h": "",
        "core/util/path.cpp": '#include "core/util/path.h"\n#include "path.h"\n#include <string>\n'
                              '#include "platform/link.h"\n',
        "core/util/up.cpp": '#include "core/shell/model.h"\n',                     # caught: util is below shell
        "core/util/sideways.h": '#  include "core/files/atomic.h"\n',               # caught: util is below files
        "core/util/commented.cpp": '// #include "core/shell/model.h"\n',
        "core/files/atomic.h": '#include "core/util/path.h"\n#include "platform/posix/link.cpp"\n',
        "core/files/test_only.cpp": '#include "tests/support/helper.h"\n',          # caught: no module
        "core/shell/model.h": '#include "core/files/atomic.h"\n#include "core/util/path.h"\n'
                              '#include "platform/link.h"\n#include "gtest/gtest.h"\n',
        "core/shell/loop.cpp": '#ifdef _WIN32\n#include "core/gui/window.h"\n#endif\n',  # caught: not a DEPS
        "core/gui/window.h": '#include "core/shell/model.h"\n#include "../files/atomic.h"\n',
        "app/main.cpp": '#include "core/gui/window.h"\n#include "core/files/atomic.h"\n',
        "app/sim_use.cpp": '#include "tools/sim/sim.h"\n',                           # caught: app has no sim
        "tools/sim/sim.h": "",
        "tools/sim/sim.cpp": '#include "core/util/path.h"\n',                        # caught: sim uses nothing
        "tests/support/helper.h": "",
        "tests/core/util/t.cpp": '#include "core/shell/model.h"\n',
        "bench/b.cpp": '#include "core/gui/window.h"\n',
        # An OBJECT library is a module too: its files are held to its links.
        "core/objs/CMakeLists.txt": "add_library(zlv_core_objs OBJECT a.cpp)\n"
                                    "target_link_libraries(zlv_core_objs PRIVATE zlv_core_util)\n",
        "core/objs/a.cpp": '#include "core/util/path.h"\n#include "core/shell/model.h"\n',  # caught
        # A link through a CMake variable cannot be followed: it fails.
        "core/viavar/CMakeLists.txt": "zlv_module(zlv_core_viavar DEPS zlv_core_util)\n"
                                      "\n"
                                      "target_link_libraries(zlv_core_viavar PUBLIC ${SHELL_LIBS})\n",  # caught
        "core/viavar/v.cpp": '#include "core/util/path.h"\n',
        "core/depvar/CMakeLists.txt": "zlv_module(zlv_core_depvar DEPS ${MORE})\n",          # caught
        "core/libvar/CMakeLists.txt": "add_library(${NAME} STATIC x.cpp)\n",                  # caught
        "core/util/hidden.cpp": '#/**/include "core/shell/model.h"\n',                        # caught
        "core/util/table.inc": '#include "core/shell/model.h"\n',                             # caught
    }
    expected = {"core/util/up.cpp:1", "core/util/sideways.h:1", "core/files/test_only.cpp:1", "core/shell/loop.cpp:2",
                "app/sim_use.cpp:1", "tools/sim/sim.cpp:1", "core/objs/a.cpp:2", "core/viavar/CMakeLists.txt:3",
                "core/depvar/CMakeLists.txt:1", "core/libvar/CMakeLists.txt:1", "core/util/hidden.cpp:1",
                "core/util/table.inc:1"}
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        found = violations(root, [p for p in files if p.endswith(SOURCE_SUFFIXES)])
        got = {v.split(": ")[0] for v in found}
    if got != expected:
        print(f"self-test failed: caught {sorted(got)}, expected {sorted(expected)}")
        for v in found:
            print("  " + v)
        return 1
    print("layer check: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    return self_test() if args.self_test else check(os.path.abspath(args.root))


if __name__ == "__main__":
    sys.exit(main())
