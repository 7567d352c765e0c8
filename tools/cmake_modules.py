"""The product's modules as the CMake files define them, read one way for
every source check that needs them (tools/check-layers.py,
tools/check-module-table.py, tools/check-unit-loops.py).

A module is a folder with its CMakeLists.txt: the zlv_module() calls, and
every other library a CMakeLists.txt adds (add_library of any kind but an
ALIAS or IMPORTED one: STATIC, OBJECT, INTERFACE, ...), such as zlv_app
(app/) and zlv_sim (tools/sim/), with their target_link_libraries. A
module's dependencies are its DEPS (the words after DEPS up to SYSTEM_LIBS),
or the libraries of the tree it links, whichever build they are named for
(the Windows-only ones included). A library named, or linked, through a
CMake variable cannot be followed: it is reported as a problem, so that no
dependency escapes the checks. The tests, benchmarks and fuzz targets are
not modules. CMake comments are ignored.
"""
import os
import re

NOT_MODULES = ("build", ".git", "tests", "bench", "fuzz")
PLATFORM = "zlv_platform"
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES",
            "debug", "optimized", "general"}


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def cmake_modules(root, problems=None):
    """(folder -> module target, target -> set of targets it depends on). The
    folders are paths from the top of the tree with "/"; the top itself is
    "". What cannot be followed is appended to problems, when given, as
    "<CMakeLists.txt path>:<line>: <what>"."""
    owners = {}
    deps = {}
    links = {}
    problems = [] if problems is None else problems

    def problem(rel, text, at, what):
        path = (rel + "/" if rel else "") + "CMakeLists.txt"
        problems.append(f"{path}:{text.count(chr(10), 0, at) + 1}: {what}")

    for folder, dirs, files in os.walk(root):
        dirs.sort()
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        rel = "" if rel == "." else rel
        if rel.split("/")[0] in NOT_MODULES:
            dirs[:] = []
            continue
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = strip_comments(f.read())
        for m in re.finditer(r"zlv_module\(\s*([^\s)]+)([^)]*)\)", text):
            words = m.group(2).split()
            listed = set()
            if "DEPS" in words:
                for w in words[words.index("DEPS") + 1:]:
                    if w == "SYSTEM_LIBS":
                        break
                    if "${" in w:
                        problem(rel, text, m.start(), f"zlv_module({m.group(1)}) names a dependency through a "
                                                      f"CMake variable ({w}), which the source checks cannot follow")
                        continue
                    listed.add(w)
            owners.setdefault(rel, m.group(1))
            deps.setdefault(m.group(1), set()).update(listed)
        for m in re.finditer(r"add_library\(\s*([^\s)]+)\s*([^\s)]*)", text):
            name, kind = m.group(1), m.group(2)
            if kind in ("ALIAS", "IMPORTED"):
                continue
            if "${" in name:
                problem(rel, text, m.start(), f"add_library({name}) names its library through a CMake variable,"
                                              " which the source checks cannot follow")
                continue
            owners.setdefault(rel, name)
            deps.setdefault(name, set())
        for m in re.finditer(r"target_link_libraries\(\s*([^\s)]+)([^)]*)\)", text):
            target, words = m.group(1), m.group(2).split()
            for w in words:
                if "${" in w:
                    problem(rel, text, m.start(), f"target_link_libraries({target}) links through a CMake variable"
                                                  f" ({w}), which the source checks cannot follow")
            links.setdefault(target, []).append((rel, [w for w in words if w not in KEYWORDS and "${" not in w]))
    for target, lists in links.items():
        if target not in deps:
            continue
        for _, words in lists:
            deps[target].update(w for w in words if w in deps or w.startswith("zlv_"))
    # The platform interfaces in platform/ belong to the layer that implements them.
    if any(owner == PLATFORM for owner in owners.values()):
        owners.setdefault("platform", PLATFORM)
    return owners, deps
