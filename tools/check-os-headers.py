#!/usr/bin/env python3
"""Fails when a source file outside the places allowed below includes a
header that is neither one of the C++ standard library's nor one of the
tree's own: an OS header (windows.h, unistd.h, iconv.h, shellscalingapi.h,
execinfo.h, ...) or any other library's. The rule is an allowlist, so a
header nobody thought of is caught too.

The portable code reaches the system through the interfaces of platform/
(its own headers, which portable code includes and which therefore hold to
the same rule); only these may include other headers:
  platform/posix/, platform/windows/   the two platform layers
  app/win32/                   the Direct2D canvas, window and message box helpers
  app/gui/                     the main window, the tray icon and the GUI start-up
  app/settings_gui/            the settings window's Win32 glue
  app/gui_entry.cpp            the Windows entry point of the tray application
  tools/sim/net_posix.cpp      the simulated register's sockets and pty (it shares
  tools/sim/net_windows.cpp    no code with the product, platform/ included)
  tests/                       tests that make the OS conditions they check (file
                               modes, child processes, ptys, real windows) and the
                               test framework
and besides the standard library the benchmarks (bench/) include Google
Benchmark's header.

Outside those places an include must name its header (no macro), is never
an #include_next or an #import, and never names a header of one platform
layer (platform/windows/, platform/posix/): those bring in the OS's headers.
A comment inside a directive ("#/**/include") does not hide it, and the
textual includes (.inc, .inl, .ipp, .tcc) are checked as sources.

The C++ standard library's headers are the <name> ones of the C++20
standard, with the C library's in both forms (<cstdio> and <stdio.h>). The
tree's own are the files an include names from the top of the tree or from
the including file's folder, whichever brackets it uses.

  tools/check-os-headers.py [--root DIR]   check the tree (git's files)
  tools/check-os-headers.py --self-test     check the checker on a scratch tree
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ALLOWED = (
    "platform/posix/",
    "platform/windows/",
    "app/win32/",
    "app/gui/",
    "app/settings_gui/",
    "app/gui_entry.cpp",
    "tools/sim/net_posix.cpp",
    "tools/sim/net_windows.cpp",
    "tests/",
)

# Libraries of the test tools, by the places that may include them.
THIRD_PARTY = {
    "bench/": ("benchmark/benchmark.h",),
}

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".inc", ".tcc")

# The headers of the C++20 standard library ([headers], tables 24 to 26).
CXX_HEADERS = frozenset("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution filesystem format forward_list fstream
    functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
    locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
    ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
    stdexcept stop_token streambuf string string_view strstream syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
    cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h
    stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Every include directive, whatever names the header: <...>, "...", a macro.
DIRECTIVE = re.compile(r'^\s*#\s*(include(?:_next)?|import)\b\s*(.*)')
# A comment between the "#" and the directive's name, or anywhere on its line.
BLOCK_COMMENT = re.compile(r"/\*.*?\*/")
# The two platform layers' own headers: they bring in the OS's.
PLATFORM_LAYERS = ("platform/windows/", "platform/posix/")


def allowed(path):
    return any(path == a or (a.endswith("/") and path.startswith(a)) for a in ALLOWED)


def third_party_allowed(path, name):
    return any(path.startswith(place) and name in names for place, names in THIRD_PARTY.items())


def own_header_path(root, path, name):
    """The tree's file an include names, from the top of the tree or from the
    including file's folder, or None."""
    for candidate in (name, os.path.join(os.path.dirname(path), name)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def own_header(root, path, name):
    return own_header_path(root, path, name) is not None


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [p for p in out.decode("utf-8").split("\0") if p.endswith(SOURCE_SUFFIXES)]


def violations(root, paths):
    found = []
    for path in paths:
        if allowed(path):
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except FileNotFoundError:
            continue  # deleted in the work tree, not yet in git
        for number, line in enumerate(lines, 1):
            line = BLOCK_COMMENT.sub(" ", line)
            directive = DIRECTIVE.match(line)
            if not directive:
                continue
            if directive.group(1) == "import":
                found.append(f"{path}:{number}: #import, which brings in a type library or a module this check"
                             " cannot name")
                continue
            if directive.group(1) == "include_next":
                found.append(f"{path}:{number}: #include_next, which reaches past the tree's and the standard's"
                             " headers")
                continue
            m = INCLUDE.match(line)
            if not m:
                found.append(f"{path}:{number}: includes through a macro ({directive.group(2).strip()}), a header"
                             " this check cannot name")
                continue
            name = m.group(2)
            layer = own_header_path(root, path, name)
            if layer is not None and layer.startswith(PLATFORM_LAYERS):
                found.append(f"{path}:{number}: includes {layer}, a header of one platform layer; portable code"
                             " includes the interfaces in platform/")
                continue
            if m.group(1) == "<" and name in CXX_HEADERS:
                continue
            if own_header(root, path, name) or third_party_allowed(path, name):
                continue
            shown = f"<{name}>" if m.group(1) == "<" else f'"{name}"'
            found.append(f"{path}:{number}: includes {shown}, neither a C++ standard header nor one of the tree's")
    return found


def check(root):
    found = violations(root, tracked_sources(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) of a header outside the C++ standard library and the tree, outside the"
              " places allowed in tools/check-os-headers.py; reach the system through platform/")
        return 1
    print("OS headers: only the C++ standard library's and the tree's own, outside the places allowed")
    return 0


def self_test():
    files = {
        "core/a.cpp": '#include <windows.h>\n',                      # caught
        "core/b.h": '#  include "unistd.h"\n',                       # caught
        "core/c.cpp": '#include <sys/stat.h>\n#include <netinet/in.h>\n',   # two caught
        "device/d.cpp": '#include <D2d1_1.h>\n',                     # caught
        "core/e.cpp": '#include <iconv.h>\n#include <shellscalingapi.h>\n#include <strsafe.h>\n'
                      '#include <pathcch.h>\n#include <dbt.h>\n#include <execinfo.h>\n',  # six caught
        "core/f.cpp": '#include <gtest/gtest.h>\n#include <benchmark/benchmark.h>\n',   # two caught
        "core/g.cpp": '#include <String>\n#include <stdio.h >\n#include <optional.h>\n',  # three caught
        "core/h.cpp": '#include "core/util/missing.h"\n',            # caught: no such file in the tree
        "core/ok.cpp": '#include <string>\n#include <cstdio>\n#include <time.h>\n#include <filesystem>\n'
                       '#include "core/util/io.h"\n#include <core/util/io.h>\n#include "near.h"\n'
                       '// #include <windows.h> mentioned in a comment\n',
        "core/near.h": "",
        "core/util/io.h": "",
        "platform/posix/p.cpp": '#include <unistd.h>\n#include <iconv.h>\n',
        "app/gui/g.cpp": '#include <windows.h>\n#include <shellscalingapi.h>\n',
        "app/gui_entry.cpp": '#include <windows.h>\n',
        "app/main.cpp": '#include <windows.h>\n',                    # caught: not an allowed entry point
        "tools/sim/net_posix.cpp": '#include <termios.h>\n',
        "tools/sim/sim_frame.cpp": '#include <poll.h>\n',            # caught: only the sim's two net files
        "tests/x_test.cpp": '#include <sys/wait.h>\n#include <gtest/gtest.h>\n',
        "bench/b.cpp": '#include <benchmark/benchmark.h>\n#include <vector>\n',
        "bench/c.cpp": '#include <execinfo.h>\n',                    # caught: only Google Benchmark
        "fuzz/f.cpp": '#include <benchmark/benchmark.h>\n',          # caught: fuzz targets use none
        "core/i.cpp": '#define OS_HEADER <windows.h>\n#include OS_HEADER\n'   # caught: through a macro
                      '#  include_next <string>\n',                   # caught: #include_next
        "core/j.cpp": '#include "platform/windows/file_information.h"\n'   # caught: one layer's header
                      '#include "platform/posix/posix_errors.h"\n'   # caught
                      '#include "platform/path_kind.h"\n',
        "platform/path_kind.h": "",
        "platform/windows/file_information.h": '#include <windows.h>\n',
        "platform/posix/posix_errors.h": "",
        "platform/windows/w.cpp": '#include "platform/windows/file_information.h"\n#include_next <x.h>\n',
        "app/win32/w.cpp": '#include "platform/windows/file_information.h"\n',
        "tests/platform/windows/w_test.cpp": '#include "platform/windows/file_information.h"\n',
        # A platform interface header is included by portable code: it holds
        # to the rule too.
        "platform/leaky.h": '#include <windows.h>\n#include <string>\n',   # caught
        "core/k.cpp": '#/**/include <windows.h>\n'                  # caught: a comment does not hide it
                      '#  /* x */ include <unistd.h>\n'             # caught
                      '#include <vector> /* a comment after */\n'
                      '#import "msxml6.dll"\n',                     # caught
        "core/l.inc": '#include <windows.h>\n',                     # caught: a textual include is a source
    }
    expected = {"core/a.cpp:1", "core/b.h:1", "core/c.cpp:1", "core/c.cpp:2", "device/d.cpp:1",
                "core/e.cpp:1", "core/e.cpp:2", "core/e.cpp:3", "core/e.cpp:4", "core/e.cpp:5", "core/e.cpp:6",
                "core/f.cpp:1", "core/f.cpp:2", "core/g.cpp:1", "core/g.cpp:2", "core/g.cpp:3", "core/h.cpp:1",
                "app/main.cpp:1", "tools/sim/sim_frame.cpp:1", "bench/c.cpp:1", "fuzz/f.cpp:1", "core/i.cpp:2",
                "core/i.cpp:3", "core/j.cpp:1", "core/j.cpp:2", "platform/leaky.h:1", "core/k.cpp:1",
                "core/k.cpp:2", "core/k.cpp:4", "core/l.inc:1"}
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        got = {v.split(": ")[0] for v in violations(root, list(files))}
    if got != expected:
        print(f"self-test failed: caught {sorted(got)}, expected {sorted(expected)}")
        return 1
    print("OS header check: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    return self_test() if args.self_test else check(os.path.abspath(args.root))


if __name__ == "__main__":
    sys.exit(main())
