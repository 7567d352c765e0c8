#!/usr/bin/env python3
"""Fails when code outside the platform layer opens, lists, moves, removes or
queries a file itself (C++ file streams, the C runtime's file calls, the
std::filesystem operations that touch the disk) instead of calling platform/.

The platform layer is where paths get their long form on Windows ("\\\\?\\"):
a file call made anywhere else stops at 260 characters on a system without
the long-path setting. Path arithmetic (std::filesystem::path, its lexical
operations, absolute) is fine everywhere.

Checked folders: CHECKED below. Exceptions: files listed in EXEMPT, each
with the reason.

  tools/check-file-calls.py [--root DIR]   check the tree (git's files)
  tools/check-file-calls.py --self-test     check the checker on a scratch tree
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

CHECKED = (
    "core/",
    "device/",
    "ui/",
    "app/",
)

# path -> why it may call the file system itself
EXEMPT = {}

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp")

# The std::filesystem operations that reach the disk.
FS_OPERATIONS = (
    "exists|status|symlink_status|is_regular_file|is_directory|is_symlink|is_other|is_empty|is_block_file|"
    "is_character_file|is_fifo|is_socket|file_size|hard_link_count|last_write_time|permissions|"
    "create_directory|create_directories|create_hard_link|create_symlink|create_directory_symlink|"
    "copy|copy_file|copy_symlink|remove|remove_all|rename|resize_file|space|equivalent|canonical|"
    "weakly_canonical|read_symlink|temp_directory_path|directory_iterator|recursive_directory_iterator|"
    "directory_entry"
)
RULES = (
    (re.compile(r"#\s*include\s*<fstream>"), "includes <fstream>"),
    (re.compile(r"\bstd::(?:basic_)?(?:i|o)?fstream\b|\bstd::(?:basic_)?filebuf\b|\b(?:w?if|w?of)stream\b"),
     "a C++ file stream"),
    (re.compile(r"\b(?:std::)?(?:fopen|freopen|_wfopen|_wfreopen|_wopen|_open|tmpfile)\s*\("), "a C runtime file call"),
    (re.compile(r"(?<![\w.])(?:std::)?(?:remove|rename)\s*\(\s*\"|\bstd::(?:remove|rename)\s*\((?![^;]*\bbegin\s*\()"),
     "a C runtime remove or rename"),
    (re.compile(r"\b(?:std::filesystem|filesystem|fs)::(?:" + FS_OPERATIONS + r")\b"),
     "a std::filesystem call that touches the disk"),
    (re.compile(r"\busing\s+namespace\s+std::filesystem\b"), "using namespace std::filesystem"),
)

STRING = re.compile(r'R"(?P<d>[^(\s]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def blank(match):
    """The text of a comment or a literal replaced by spaces, line breaks kept."""
    text = match.group(0)
    if text.startswith('"') or text.startswith("R\""):
        return '""' + "".join("\n" if c == "\n" else " " for c in text[2:])
    if text.startswith("'"):
        return "' '"
    return "".join("\n" if c == "\n" else " " for c in text)


def code_only(text):
    """Comments and string contents blanked out. Literals first, so that a
    "//" inside one does not start a comment; then comments."""
    out, pos = [], 0
    pattern = re.compile(STRING.pattern + "|" + COMMENT.pattern, re.S)
    for m in pattern.finditer(text):
        out.append(text[pos:m.start()])
        whole = m.group(0)
        if whole.startswith("#"):
            out.append(whole)
        else:
            out.append(blank(m))
        pos = m.end()
    out.append(text[pos:])
    return "".join(out)


def checked(path):
    return path.endswith(SOURCE_SUFFIXES) and any(path.startswith(c) for c in CHECKED) and path not in EXEMPT


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [p for p in out.decode("utf-8").split("\0") if p]


def violations(root, paths):
    found = []
    for path in sorted(paths):
        if not checked(path):
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                raw = f.read()
        except FileNotFoundError:
            continue  # deleted in the work tree, not yet in git
        # Includes keep their text (a header name is no string to blank).
        lines = raw.split("\n")
        code = code_only(raw).split("\n")
        for number, (line, stripped) in enumerate(zip(lines, code), 1):
            subject = line if re.match(r"\s*#\s*include", line) else stripped
            for rule, what in RULES:
                if rule.search(subject):
                    found.append(f"{path}:{number}: {what}: {line.strip()}")
                    break
    return found


def check(root):
    found = violations(root, tracked_sources(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} file call(s) outside the platform layer; use platform/file_io.h, file_tree.h,"
              " path_kind.h or atomic_fs.h (tools/check-file-calls.py)")
        return 1
    print("file calls: only through the platform layer")
    return 0


def self_test():
    files = {
        "core/a.cpp": "#include <fstream>\n",                                               # 1 caught
        "core/b.cpp": "void f() { std::ifstream in(p); }\n",                                 # 1 caught
        "core/c.cpp": "bool g() { std::error_code ec; return fs::exists(p, ec); }\n"         # 1 caught
                      "void h() { std::filesystem::create_directories(p); }\n",              # 2 caught
        "core/d.cpp": "for (auto& e : std::filesystem::directory_iterator(d)) {}\n",         # 1 caught
        "core/e.cpp": "FILE* f = std::fopen(\"x\", \"rb\");\n",                              # 1 caught
        "core/f.cpp": "using namespace std::filesystem;\n",                                  # 1 caught
        "core/g.cpp": "void k() { std::rename(a, b); }\n",                                   # 1 caught
        "core/ok.cpp": "#include <filesystem>\n"
                       "// fs::exists(p) in a comment, std::ifstream too\n"
                       "/* std::filesystem::remove(p) */\n"
                       "const char* t = \"fs::rename(a, b) in a text\";\n"
                       "fs::path p = fs::path(\"a\") / \"b\"; auto q = p.lexically_normal();\n"
                       "auto r = std::filesystem::absolute(p); bool s = p.has_parent_path();\n"
                       "v.erase(std::remove(v.begin(), v.end(), x), v.end());\n"
                       "bool ok = platform::removeFileIfPresent(p, code);\n",
        "platform/posix/p.cpp": "#include <fstream>\nbool x = std::filesystem::exists(p);\n",  # not checked
        "tests/core/t_test.cpp": "std::ofstream out(p);\n",                                    # not checked
        "app/main.cpp": "std::ofstream out(p);\n",                                             # 1 caught
        "tools/sim/s.cpp": "std::ofstream out(p);\n",                                          # not the product
    }
    expected = {"core/a.cpp:1", "core/b.cpp:1", "core/c.cpp:1", "core/c.cpp:2", "core/d.cpp:1", "core/e.cpp:1",
                "core/f.cpp:1", "core/g.cpp:1", "app/main.cpp:1"}
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        got = {":".join(v.split(":")[:2]) for v in violations(root, list(files))}
    if got != expected:
        print(f"self-test failed: caught {sorted(got)}, expected {sorted(expected)}")
        return 1
    print("file call check: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    return self_test() if args.self_test else check(os.path.abspath(args.root))


if __name__ == "__main__":
    sys.exit(main())
