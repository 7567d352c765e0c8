#!/usr/bin/env python3
"""Fails when the README's module table and the CMake DEPS disagree: every
module's row must list exactly its DEPS (by the short names the table uses),
and only modules of rows above it, so the graph has no cycle.

  tools/check-module-table.py [--root DIR]
"""
import argparse
import os
import re
import sys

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


def cmake_modules(root):
    """target -> set of short dependency names, from zlv_module() calls and
    the link libraries of zlv_app and zlv_sim."""
    modules = {}
    for folder, _, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel.split(os.sep)[0] in ("build", ".git", "tests", "bench", "fuzz"):
            continue
        if "CMakeLists.txt" not in files:
            continue
        text = open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read()
        text = re.sub(r"#[^\n]*", "", text)
        for m in re.finditer(r"zlv_module\(\s*(\w+)([^)]*)\)", text):
            words = m.group(2).split()
            deps = []
            if "DEPS" in words:
                for w in words[words.index("DEPS") + 1:]:
                    if w == "SYSTEM_LIBS":
                        break
                    deps.append(short(w))
            modules[m.group(1)] = set(deps)
        for target in ("zlv_app", "zlv_sim"):
            for m in re.finditer(r"target_link_libraries\(\s*%s\s+PUBLIC([^)]*)\)" % target, text):
                deps = {short(w) for w in m.group(1).split() if w.startswith("zlv_")}
                modules.setdefault(target, set()).update(deps)
    return modules


def readme_rows(root):
    """[(targets, set of short dependency names)] in table order."""
    rows = []
    text = open(os.path.join(root, "README.md"), encoding="utf-8").read()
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.abspath(parser.parse_args().root)
    modules = cmake_modules(root)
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
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} difference(s) between the README's module table and the CMake DEPS")
        return 1
    print(f"module table: {len(listed)} modules, as the CMake DEPS say, each above its users")
    return 0


if __name__ == "__main__":
    sys.exit(main())
