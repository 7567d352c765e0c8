"""The product's modules as the CMake files define them, read one way for
every source check that needs them (tools/check-layers.py,
tools/check-module-table.py).

A module is a folder with its CMakeLists.txt: the zlv_module() calls, and the
static libraries zlv_app (app/) and zlv_sim (tools/sim/) with their
target_link_libraries. A module's dependencies are its DEPS (the words after
DEPS up to SYSTEM_LIBS), or its zlv_ link libraries, whichever build they are
named for (the Windows-only ones included). The tests, benchmarks and fuzz
targets are not modules. CMake comments are ignored.
"""
import os
import re

NOT_MODULES = ("build", ".git", "tests", "bench", "fuzz")
PLATFORM = "zlv_platform"


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def cmake_modules(root):
    """(folder -> module target, target -> set of targets it depends on). The
    folders are paths from the top of the tree with "/"; the top itself is
    ""."""
    owners = {}
    deps = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        rel = "" if rel == "." else rel
        if rel.split("/")[0] in NOT_MODULES:
            dirs[:] = []
            continue
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = strip_comments(f.read())
        for m in re.finditer(r"zlv_module\(\s*(\w+)([^)]*)\)", text):
            words = m.group(2).split()
            listed = set()
            if "DEPS" in words:
                for w in words[words.index("DEPS") + 1:]:
                    if w == "SYSTEM_LIBS":
                        break
                    listed.add(w)
            owners[rel] = m.group(1)
            deps.setdefault(m.group(1), set()).update(listed)
        for m in re.finditer(r"add_library\(\s*(zlv_\w+)\s+STATIC\b", text):
            owners[rel] = m.group(1)
            deps.setdefault(m.group(1), set())
        for m in re.finditer(r"target_link_libraries\(\s*(zlv_\w+)\s+(?:PUBLIC|PRIVATE|INTERFACE)?([^)]*)\)", text):
            if m.group(1) in deps:
                deps[m.group(1)].update(w for w in m.group(2).split() if w.startswith("zlv_"))
    # The platform interfaces in platform/ belong to the layer that implements them.
    if any(owner == PLATFORM for owner in owners.values()):
        owners.setdefault("platform", PLATFORM)
    return owners, deps
