#!/usr/bin/env python3
"""Fails when a source file outside the places allowed below includes an OS
header (the Win32, COM, Direct2D/DirectWrite headers, or POSIX ones such as
unistd.h, sys/*.h, fcntl.h, termios.h, pthread.h, netinet/*.h).

The portable code reaches the system through the interfaces of platform/;
only these may include an OS header:
  platform/                    the two platform layers (posix/, windows/)
  app/win32/                   the Direct2D canvas, window and message box helpers
  app/gui/                     the main window, the tray icon and the GUI start-up
  app/settings_gui/            the settings window's Win32 glue
  app/gui_entry.cpp            the Windows entry point of the tray application
  tools/sim/net_posix.cpp      the simulated register's sockets and pty (it shares
  tools/sim/net_windows.cpp    no code with the product, platform/ included)
  tests/                       tests that make the OS conditions they check (file
                               modes, child processes, ptys, real windows)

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
    "platform/",
    "app/win32/",
    "app/gui/",
    "app/settings_gui/",
    "app/gui_entry.cpp",
    "tools/sim/net_posix.cpp",
    "tools/sim/net_windows.cpp",
    "tests/",
)

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp")

# Headers of the Windows SDK (Win32, COM, Direct2D, DirectWrite, DWM, shell,
# sockets, cryptography, devices) and of POSIX beyond the C standard library.
WINDOWS = re.compile(
    r"""^(?:windows|windowsx|winsock2?|ws2tcpip|ws2def|mswsock|win[a-z0-9]*|wtsapi32|
          shellapi|shlobj[a-z_]*|shlwapi|shobjidl[a-z_]*|shtypes|knownfolders|
          commctrl|commdlg|richedit|imm|uxtheme|dwmapi|
          d2d1[a-z0-9_]*|dwrite[a-z0-9_]*|d3d[a-z0-9_]*|dxgi[a-z0-9_]*|wincodec[a-z]*|
          objbase|objidl[a-z]*|ole2|oleauto|olectl|combaseapi|unknwn|comdef|comip|propvarutil|propkey|
          setupapi|cfgmgr32|devguid|initguid|bcrypt|ncrypt|wincrypt|sddl|aclapi|userenv|
          tlhelp32|psapi|iphlpapi|powrprof|dbghelp|versionhelpers|processthreadsapi|synchapi|
          fileapi|handleapi|errhandlingapi|libloaderapi|sysinfoapi|timezoneapi|consoleapi[0-9]*|
          mmsystem|bluetoothapis|bthsdpdef|bthdef|lmcons|ntstatus|ntdef|winternl|
          io|direct|process|conio|tchar|wrl|wrl/.*|atl[a-z]*)\.h$""",
    re.IGNORECASE | re.VERBOSE,
)
POSIX = re.compile(
    r"""^(?:unistd|fcntl|dirent|termios|pthread|poll|dlfcn|netdb|pty|utmp|util|grp|pwd|
          sched|semaphore|spawn|syslog|utime|glob|fnmatch|libgen|ifaddrs|mqueue|aio|
          ucontext|strings|sys/.*|netinet/.*|arpa/.*|net/.*|linux/.*|asm/.*|bits/.*|
          mach/.*|CoreFoundation/.*|IOKit/.*)\.h$""",
    re.VERBOSE,
)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def is_os_header(name):
    return bool(WINDOWS.match(name) or POSIX.match(name))


def allowed(path):
    return any(path == a or (a.endswith("/") and path.startswith(a)) for a in ALLOWED)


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
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    # A project header named like an OS one (core/files/io.h)
                    # has a folder in its name; the OS headers matched here
                    # with a folder (sys/, netinet/, ...) are in the lists.
                    if m and is_os_header(m.group(1)) and not os.path.exists(os.path.join(root, m.group(1))):
                        found.append(f"{path}:{number}: includes <{m.group(1)}>")
        except FileNotFoundError:
            continue  # deleted in the work tree, not yet in git
    return found


def check(root):
    found = violations(root, tracked_sources(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} OS header include(s) outside the places allowed in tools/check-os-headers.py;"
              " reach the system through platform/")
        return 1
    print("OS headers: included only where allowed")
    return 0


def self_test():
    files = {
        "core/a.cpp": '#include <windows.h>\n',                     # caught
        "core/b.h": '#  include "unistd.h"\n',                      # caught
        "core/c.cpp": '#include <sys/stat.h>\n#include <netinet/in.h>\n',  # two caught
        "device/d.cpp": '#include <D2d1_1.h>\n',                    # caught, any letter case
        "core/ok.cpp": '#include <string>\n#include <cstdio>\n#include <time.h>\n#include "core/util/io.h"\n'
                       '#include "gtest/gtest.h"\n// #include <windows.h> mentioned in a comment\n',
        "core/util/io.h": "",
        "platform/posix/p.cpp": '#include <unistd.h>\n',
        "app/gui/g.cpp": '#include <windows.h>\n',
        "app/gui_entry.cpp": '#include <windows.h>\n',
        "app/main.cpp": '#include <windows.h>\n',                   # caught: not an allowed entry point
        "tools/sim/net_posix.cpp": '#include <termios.h>\n',
        "tools/sim/sim_frame.cpp": '#include <poll.h>\n',           # caught: only the sim's two net files
        "tests/x_test.cpp": '#include <sys/wait.h>\n',
    }
    expected = {"core/a.cpp:1", "core/b.h:1", "core/c.cpp:1", "core/c.cpp:2", "device/d.cpp:1",
                "app/main.cpp:1", "tools/sim/sim_frame.cpp:1"}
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
