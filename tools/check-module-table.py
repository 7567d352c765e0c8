#!/usr/bin/env python3
"""Fails when the README's module table and the CMake DEPS disagree: every
module's row must list exactly its DEPS (by the short names the table uses),
and only modules of rows above it, so the graph has no cycle. The modules
and their DEPS are read by tools/cmake_modules.py, as tools/check-layers.py
reads them.

  tools/check-module-table.py [--root DIR]   check the tree
  tools/check-module-table.py --self-test     check the checker on a scratch tree
"""
import argparse
import os
import re
import sys
import tempfile

from cmake_modules import cmake_modules

SHORT = {
    "zlv_platform": "platform",
    "zlv_device": "device",
    "zlv_device_datecs": "device/datecs",
    "zlv_ui": "ui",
    "zlv_app_win32": "win32",
    "zlv_app_settings_gui": "settings_gui",
    "zlv_app_gui": "gui",
    "zlv_sim": "sim",
}


def short(target):
    if target in SHORT:
        return SHORT[target]
    if target.startswith("zlv_core_"):
        return target[len("zlv_core_"):]
    return target


def module_deps(root):
    """target -> set of the short names of the modules it depends on."""
    _, deps = cmake_modules(root)
    return {target: {short(d) for d in listed} for target, listed in deps.items()}


def readme_rows(root):
    """[(targets, set of short dependency names)] in table order."""
    rows = []
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        text = f.read()
    for line in text.splitlines():
        m = re.match(r"^\| (`zlv_[^|]*)\| ([^|]*)\|$", line)
        if not m:
            continue
        targets = re.findall(r"`(zlv_\w+)`", m.group(1))
        deps = set()
        for part in re.split(r"[,;]", re.sub(r"\([^)]*\)", "", m.group(2))):
            part = part.strip()
            if not part or part.startswith(("the OS", "nothing")):
                continue
            deps.add(part)
        rows.append((targets, deps))
    return rows


def differences(root):
    """(the problems found, the number of modules the table lists)."""
    modules = module_deps(root)
    problems = []
    above = set()
    listed = set()
    for targets, deps in readme_rows(root):
        for t in targets:
            listed.add(t)
            if t not in modules:
                problems.append(f"README lists {t}, which no CMakeLists.txt defines")
                continue
            if modules[t] != deps:
                problems.append(f"{t}: README says {', '.join(sorted(deps)) or 'nothing'}; "
                                f"CMake DEPS are {', '.join(sorted(modules[t])) or 'nothing'}")
            for d in sorted(modules[t] - above):
                problems.append(f"{t} depends on {d}, which is not in a row above it")
        above.update(short(t) for t in targets)
    for t in sorted(set(modules) - listed):
        problems.append(f"{t} is a module that the README's table does not list")
    return problems, len(listed)


def check(root):
    problems, count = differences(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} difference(s) between the README's module table and the CMake DEPS")
        return 1
    print(f"module table: {count} modules, as the CMake DEPS say, each above its users")
    return 0


def self_test():
    readme = ("# Modules\n\n| Module | Depends on |\n|---|---|\n"
              "| `zlv_platform` | the OS only |\n"
              "| `zlv_core_util` | platform |\n"
              "| `zlv_core_files` | util, config |\n"            # caught twice: DEPS differ, config not above
              "| `zlv_core_config` | util, files |\n"
              "| `zlv_core_logs` | files |\n"                    # caught: DEPS differ (the Windows-only link)
              "| `zlv_core_gone` | util |\n"                     # caught: no CMakeLists.txt defines it
              "| `zlv_app` | util, config; gui (Windows only) |\n"
              "| `zlv_sim` (`tools/sim/`) | nothing of the product |\n")
    files = {
        "README.md": readme,
        "platform/posix/CMakeLists.txt": "zlv_module(zlv_platform SYSTEM_LIBS Threads::Threads)\n",
        "core/util/CMakeLists.txt": "zlv_module(zlv_core_util DEPS zlv_platform)\n",
        "core/files/CMakeLists.txt": "# zlv_module(zlv_core_files DEPS zlv_core_util zlv_core_config)\n"
                                     "zlv_module(zlv_core_files DEPS zlv_core_util)\n",
        "core/config/CMakeLists.txt": "zlv_module(zlv_core_config\n  DEPS zlv_core_util zlv_core_files\n"
                                      "  SYSTEM_LIBS zlv_core_logs)\n",
        "core/logs/CMakeLists.txt": "zlv_module(zlv_core_logs DEPS zlv_core_files)\n"
                                    "if(WIN32)\n  target_link_libraries(zlv_core_logs PRIVATE zlv_core_config)\n"
                                    "endif()\n",
        "core/extra/CMakeLists.txt": "zlv_module(zlv_core_extra DEPS zlv_core_util)\n",  # caught: not listed
        "app/gui/CMakeLists.txt": "zlv_module(zlv_app_gui DEPS zlv_core_util)\n",        # caught: not listed
        "app/CMakeLists.txt": "add_library(zlv_app STATIC ${srcs})\n"
                              "target_link_libraries(zlv_app PUBLIC zlv_core_util zlv_core_config)\n"
                              "if(WIN32)\n  target_link_libraries(zlv_app PUBLIC zlv_app_gui)\nendif()\n",
        "tools/sim/CMakeLists.txt": "add_library(zlv_sim STATIC ${srcs})\n"
                                    "target_link_libraries(zlv_sim PUBLIC Threads::Threads)\n",
        "tests/CMakeLists.txt": "zlv_module(zlv_test_only DEPS zlv_core_util)\n",       # not a module
    }
    expected = {
        "zlv_core_files: README says config, util; CMake DEPS are util",
        "zlv_core_logs: README says files; CMake DEPS are config, files",
        "README lists zlv_core_gone, which no CMakeLists.txt defines",
        "zlv_app depends on gui, which is not in a row above it",
        "zlv_app_gui is a module that the README's table does not list",
        "zlv_core_extra is a module that the README's table does not list",
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        got = set(differences(root)[0])
    if got != expected:
        print("self-test failed:")
        for p in sorted(got - expected):
            print(f"  not expected: {p}")
        for p in sorted(expected - got):
            print(f"  missed: {p}")
        return 1
    print("module table check: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    return self_test() if args.self_test else check(os.path.abspath(args.root))


if __name__ == "__main__":
    sys.exit(main())
