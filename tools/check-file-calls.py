#!/usr/bin/env python3
"""Fails when code outside the platform layer opens, lists, moves, removes or
queries a file itself (C++ file streams, the C runtime's file calls, the
std::filesystem operations that touch the disk, whether qualified by the
namespace, by an alias of it or a macro naming it, or brought in by a
using-declaration, wherever in the tree the alias, macro or declaration
stands, the POSIX calls by their global names and the Win32 file functions)
instead of calling platform/.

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

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".inc", ".tcc")

# The std::filesystem operations that reach the disk.
FS_OPERATIONS = (
    "exists|status|symlink_status|is_regular_file|is_directory|is_symlink|is_other|is_empty|is_block_file|"
    "is_character_file|is_fifo|is_socket|file_size|hard_link_count|last_write_time|permissions|"
    "create_directory|create_directories|create_hard_link|create_symlink|create_directory_symlink|"
    "copy|copy_file|copy_symlink|remove|remove_all|rename|resize_file|space|equivalent|canonical|"
    "weakly_canonical|read_symlink|temp_directory_path|directory_iterator|recursive_directory_iterator|"
    "directory_entry|current_path|relative|proximate"
)
# The Win32 functions that open, query, move, copy or remove a file by its
# path (each in its A, W and unsuffixed form).
WIN32_FILE_FUNCTIONS = (
    "CreateFile2|CreateFile[AW]?|GetFileAttributes(?:Ex)?[AW]?|SetFileAttributes[AW]?|"
    "MoveFile(?:Ex|WithProgress)?[AW]?|DeleteFile[AW]?|CopyFile(?:Ex|2)?[AW]?|ReplaceFile[AW]?|"
    "FindFirstFile(?:Ex)?[AW]?|FindNextFile[AW]?|CreateDirectory(?:Ex)?[AW]?|RemoveDirectory[AW]?|"
    "GetTempFileName[AW]?|CreateHardLink[AW]?|CreateSymbolicLink[AW]?|SHFileOperation[AW]?|"
    "PathFileExists[AW]?|SHCreateDirectory(?:Ex)?[AW]?|GetFullPathName[AW]?|GetCurrentDirectory[AW]?|"
    "SetCurrentDirectory[AW]?|OpenFile|_lopen|_lcreat"
)
# LoadImage and its kin read a file only with this flag.
WIN32_LOAD_FROM_FILE = r"\bLR_LOADFROMFILE\b"
# The POSIX calls by path, called by their global names (::open, ::stat).
POSIX_FILE_CALLS = (
    "open|openat|creat|stat|lstat|fstatat|access|faccessat|unlink|unlinkat|mkdir|mkdirat|rmdir|opendir|"
    "readdir|scandir|truncate|chmod|chown|readlink|symlink|link|realpath|getcwd|chdir|mkstemp|mkdtemp|"
    "fopen|remove|rename|renameat"
)
# The names a std::filesystem call is qualified with: the namespace itself and
# the aliases of it (fs, and every alias the checked files declare).
FS_QUALIFIERS = ("std::filesystem", "filesystem", "fs")
FS_ALIAS = re.compile(r"\bnamespace\s+(\w+)\s*=\s*(?:::)?([\w:]+?)\s*;")
# A macro that names the namespace (or an alias): #define FS std::filesystem
FS_MACRO = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]+(?:::)?([\w:]+?)[ \t]*$", re.M)
INCLUDED = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
USING_NAMESPACE = re.compile(r"\busing\s+namespace\s+(?:::)?([\w:]+)\s*;")
USING_DECLARATION = re.compile(r"\busing\s+(?!namespace\b)([^;=()]+);")


def fs_qualifier_rule(qualifiers):
    names = "|".join(re.escape(q) for q in sorted(qualifiers, key=len, reverse=True))
    return re.compile(r"(?<![\w])(?:::)?(?:" + names + r")::(?:" + FS_OPERATIONS + r")\b")


RULES = (
    (re.compile(r"#\s*include\s*<fstream>"), "includes <fstream>"),
    (re.compile(r"\bstd::(?:basic_)?(?:i|o)?fstream\b|\bstd::(?:basic_)?filebuf\b|\b(?:w?if|w?of)stream\b"),
     "a C++ file stream"),
    (re.compile(r"\b(?:std::)?(?:fopen|freopen|_wfopen|_wfreopen|_wopen|_open|_sopen|_wsopen|_sopen_s|_wsopen_s|"
                r"fopen_s|_wfopen_s|freopen_s|_wfreopen_s|_fsopen|_wfsopen|tmpfile|tmpfile_s|_stat|_wstat|_stat32|"
                r"_wstat32|_stat64|_wstat64|_stati64|_wstati64|_access|_waccess|_access_s|_waccess_s|_mkdir|_wmkdir|"
                r"_rmdir|_wrmdir|_chdir|_wchdir|_getcwd|_wgetcwd|_findfirst|_wfindfirst|_findfirst64|_wfindfirst64|"
                r"_chmod|_wchmod|_fullpath|_wfullpath)\s*\("), "a C runtime file call"),
    (re.compile(r"(?<![\w.>:])::(?:" + POSIX_FILE_CALLS + r")\s*\("), "a POSIX file call"),
    (re.compile(WIN32_LOAD_FROM_FILE), "a Win32 image loaded from a file"),
    (re.compile(r"(?<![\w.])(?:std::)?(?:remove|rename)\s*\(\s*\"|\bstd::(?:remove|rename)\s*\((?![^;]*\bbegin\s*\()"
                r"|(?<![\w.>:])::(?:remove|rename)\s*\(|(?<![\w.>:])(?:remove|rename)\s*\((?![^;]*\bbegin\s*\()[^;]*\bc_str\s*\("
                r"|\b(?:_wremove|_wrename|_wunlink|_unlink)\s*\("),
     "a C runtime remove or rename"),
    (re.compile(r"\b(?:" + WIN32_FILE_FUNCTIONS + r")\b"), "a Win32 file function"),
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


def read_code(root, path):
    """(the lines, the lines with comments and literals blanked), or None for
    a file deleted in the work tree but not yet in git."""
    try:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            raw = f.read()
    except FileNotFoundError:
        return None
    return raw.split("\n"), code_only(raw).split("\n")


def fs_aliases(texts):
    """Every name the files declare as an alias of std::filesystem, or define
    as a macro naming it, directly or through another such name."""
    declared = []
    for text in texts:
        declared.extend(FS_ALIAS.findall(text))
        declared.extend(FS_MACRO.findall(text))
    names = set(FS_QUALIFIERS)
    grown = True
    while grown:
        grown = False
        for alias, target in declared:
            if alias not in names and target in names | {"::" + n for n in names}:
                names.add(alias)
                grown = True
    return names


def using_declared(text, qualifiers):
    """The std::filesystem operations a text's using-declarations (or its
    using-directive of the namespace or an alias) bring in."""
    operations = set(FS_OPERATIONS.split("|"))
    names = set()
    for target in USING_NAMESPACE.findall(text):
        if target in qualifiers or target == "std::filesystem":
            names |= operations
    for listed in USING_DECLARATION.findall(text):
        for item in listed.split(","):
            item = item.strip().lstrip(":")
            qualifier, _, name = item.rpartition("::")
            if qualifier.lstrip(":") in qualifiers and name in operations:
                names.add(name)
    return names


def included_headers(path, text, known):
    """The tree's files a text includes, from the top of the tree or from its
    own folder."""
    found = []
    for name in INCLUDED.findall(text):
        for candidate in (name, os.path.join(os.path.dirname(path), name)):
            candidate = os.path.normpath(candidate).replace(os.sep, "/")
            if candidate in known:
                found.append(candidate)
                break
    return found


def violations(root, paths):
    found = []
    # Every source of the tree: an alias, a macro or a using-declaration in a
    # header outside the checked folders (platform/) still reaches the
    # checked files that include it.
    every = {}
    for path in sorted(paths):
        if path.endswith(SOURCE_SUFFIXES):
            read = read_code(root, path)
            if read is not None:
                every[path] = read
    qualifiers = fs_aliases("\n".join(code) for _, code in every.values())
    qualified = fs_qualifier_rule(qualifiers)
    alias_directive = re.compile(r"\busing\s+namespace\s+(?:::)?(?:" +
                                 "|".join(re.escape(q) for q in sorted(qualifiers)) + r")\s*;")
    declared_in = {path: using_declared("\n".join(code), qualifiers) for path, (_, code) in every.items()}
    includes = {path: included_headers(path, "\n".join(lines), every) for path, (lines, _) in every.items()}

    def reached(path):
        """What the file's own using-declarations and those of every header
        it includes, directly or through others, bring in."""
        names, seen, todo = set(), set(), [path]
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            names |= declared_in[current]
            todo.extend(includes[current])
        return names

    for path, (lines, code) in every.items():
        if not checked(path):
            continue
        unqualified = reached(path)
        # A name a using-declaration brought into a namespace is called
        # without a qualifier or through that namespace's (platform::exists).
        bare = (re.compile(r"(?<![\w.>:])(?:\w+::)*(?:" + "|".join(sorted(unqualified)) + r")\s*[({]")
                if unqualified else None)
        for number, (line, stripped) in enumerate(zip(lines, code), 1):
            subject = line if re.match(r"\s*#\s*include", line) else stripped
            what = next((w for rule, w in RULES if rule.search(subject)), None)
            if what is None and qualified.search(subject):
                what = "a std::filesystem call that touches the disk"
            if what is None and alias_directive.search(subject):
                what = "using namespace std::filesystem"
            if what is None and bare is not None and not USING_DECLARATION.search(subject) and bare.search(subject):
                what = "a std::filesystem call without its qualifier (a using-declaration brought it in)"
            if what is not None:
                found.append(f"{path}:{number}: {what}: {line.strip()}")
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
        # A using-declaration, and the unqualified call after it.
        "core/h.cpp": "using std::filesystem::exists;\n"                                     # 1 caught
                      "bool q(const P& p) { return exists(p); }\n",                          # 1 caught
        "core/i.cpp": "namespace stdfs = std::filesystem;\n"
                      "void r() { stdfs::remove_all(p); }\n",                                # 1 caught
        "core/j.h": "namespace stdfs = std::filesystem;\n",
        "core/k.cpp": "bool u() { return stdfs::is_directory(p); }\n"                        # 1 caught: alias of j.h
                      "namespace fsx = stdfs;\n"
                      "using namespace fsx;\n"                                               # 1 caught
                      "bool v() { return is_regular_file(p); }\n",                           # 1 caught
        "core/l.cpp": "void w(const std::string& s) { ::remove(s.c_str()); }\n"              # 1 caught
                      "void x(const std::string& s) { remove(s.c_str()); }\n"                # 1 caught
                      "void y(const std::wstring& s) { _wrename(s.c_str(), t.c_str()); }\n",  # 1 caught
        "app/gui/m.cpp": "HANDLE h = ::CreateFileW(p, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);\n"  # 1 caught
                         "DWORD a = GetFileAttributesW(p);\n"                                 # 1 caught
                         "::MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING);\n"                  # 1 caught
                         "DeleteFileW(p);\n"                                                  # 1 caught
                         "HANDLE f = ::FindFirstFileW(p, &data);\n",                          # 1 caught
        "app/gui/ok.cpp": "::ShellExecuteW(owner, L\"open\", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);\n"
                          "HANDLE m = ::CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);\n"
                          "// GetFileAttributesW(p) in a comment\n",
        "core/ok.cpp": "#include <filesystem>\n"
                       "// fs::exists(p) in a comment, std::ifstream too\n"
                       "/* std::filesystem::remove(p) */\n"
                       "const char* t = \"fs::rename(a, b) in a text\";\n"
                       "fs::path p = fs::path(\"a\") / \"b\"; auto q = p.lexically_normal();\n"
                       "auto r = std::filesystem::absolute(p); bool s = p.has_parent_path();\n"
                       "v.erase(std::remove(v.begin(), v.end(), x), v.end());\n"
                       "bool ok = platform::removeFileIfPresent(p, code);\n"
                       "bool exists(const Entry& e); bool b = exists(entry);\n"
                       "auto e = std::remove(v.begin(), v.end(), s.c_str());\n",
        "platform/posix/p.cpp": "#include <fstream>\nbool x = std::filesystem::exists(p);\n",  # not checked
        "tests/core/t_test.cpp": "std::ofstream out(p);\n",                                    # not checked
        "app/main.cpp": "std::ofstream out(p);\n",                                             # 1 caught
        "tools/sim/s.cpp": "std::ofstream out(p);\n",                                          # not the product
        "core/n.cpp": "auto c = std::filesystem::current_path();\n"                          # 1 caught
                      "auto r = fs::relative(p, base);\n"                                   # 1 caught
                      "int d = ::open(p.c_str(), O_RDONLY);\n"                               # 1 caught
                      "if (::stat(p.c_str(), &st) == 0) {}\n"                                # 1 caught
                      "::unlink(p.c_str());\n"                                               # 1 caught
                      "fopen_s(&f, name, \"rb\");\n"                                        # 1 caught
                      "FILE* g = _wfsopen(name, L\"rb\", _SH_DENYNO);\n"                     # 1 caught
                      "_wstat(name, &st);\n"                                                 # 1 caught
                      "bool ok = JobStore::open(p, name); ok = store.open(p);\n",             # a member: fine
        # A namespace named through a macro.
        "core/o.cpp": "#define FSNS std::filesystem\n"
                      "bool e = FSNS::exists(p);\n",                                        # 1 caught
        # An alias and a using-declaration declared in a platform header,
        # used by a file that includes it.
        "platform/fs_names.h": "namespace pfs = std::filesystem;\n"
                               "namespace zlv::platform { using std::filesystem::remove_all; }\n",
        "core/p.cpp": "#include \"platform/fs_names.h\"\n"
                      "bool a = pfs::is_directory(p);\n"                                    # 1 caught
                      "void b() { platform::remove_all(p); }\n",                             # 1 caught
        "core/q.cpp": "void b() { remove_all(p); }\n",                                      # fine: not included
        "app/gui/r.cpp": "BOOL a = ::PathFileExistsW(p);\n"                                   # 1 caught
                         "int b = SHCreateDirectoryExW(nullptr, p, nullptr);\n"               # 1 caught
                         "HANDLE i = LoadImageW(nullptr, p, IMAGE_ICON, 0, 0,\n"
                         "                      LR_LOADFROMFILE);\n"                          # 1 caught
                         "HANDLE j = LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, 0);\n",
        "core/s.inc": "std::ifstream in(p);\n",                                             # 1 caught
    }
    expected = {"core/a.cpp:1", "core/b.cpp:1", "core/c.cpp:1", "core/c.cpp:2", "core/d.cpp:1", "core/e.cpp:1",
                "core/f.cpp:1", "core/g.cpp:1", "app/main.cpp:1", "core/h.cpp:1", "core/h.cpp:2", "core/i.cpp:2",
                "core/k.cpp:1", "core/k.cpp:3", "core/k.cpp:4", "core/l.cpp:1", "core/l.cpp:2", "core/l.cpp:3",
                "app/gui/m.cpp:1", "app/gui/m.cpp:2", "app/gui/m.cpp:3", "app/gui/m.cpp:4", "app/gui/m.cpp:5",
                "core/n.cpp:1", "core/n.cpp:2", "core/n.cpp:3", "core/n.cpp:4", "core/n.cpp:5", "core/n.cpp:6",
                "core/n.cpp:7", "core/n.cpp:8", "core/o.cpp:2", "core/p.cpp:2", "core/p.cpp:3", "app/gui/r.cpp:1",
                "app/gui/r.cpp:2", "app/gui/r.cpp:4", "core/s.inc:1"}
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
