#!/usr/bin/env bash
# Checks that every C and C++ file of the tree (git's files, with uncommitted
# edits and new files that git does not ignore) is formatted as .clang-format
# says. clang-format prints each line
# that differs; `clang-format -i <file>` formats a file.
#   tools/check-format.sh [--root DIR]   check the tree
#   tools/check-format.sh --self-test     check the checker on a scratch tree
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# The C and C++ files of the tree in DIR that exist in the work tree.
source_files() {
  (cd "$1" &&
    git ls-files --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx' '*.inc' '*.inl' '*.ipp' '*.tcc' |
    sort -u | while IFS= read -r f; do [ -f "$f" ] && printf '%s\0' "$f"; done) || true
}

# check_tree DIR: 0 when every source file in DIR is formatted.
check_tree() {
  local dir=$1 out count
  count=$(source_files "$dir" | tr -cd '\0' | wc -c)
  out=$(source_files "$dir" | (cd "$dir" && xargs -0 -r -n 40 -P "$jobs" clang-format --dry-run -Werror 2>&1)) || true
  if [ -z "$out" ]; then
    echo "format: all $count C and C++ files are formatted as .clang-format says"
    return 0
  fi
  printf '%s\n' "$out"
  echo "format: the lines above are not formatted as .clang-format says; clang-format -i <file> formats them"
  return 1
}

self_test() {
  local dir rc
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  cp "$here/../.clang-format" "$dir/"
  mkdir -p "$dir/core/shell" "$dir/build"
  printf 'int formatted(int a) { return a + 1; }\n' >"$dir/core/shell/good.cpp"
  printf 'struct Drift {\n    int notices;   // two blanks too many\n};\n' >"$dir/core/shell/drifted.h"
  printf 'int   ignored ;\n' >"$dir/build/generated.cpp"
  printf 'int   notSource ;\n' >"$dir/core/shell/notes.txt"
  printf 'build/\n' >"$dir/.gitignore"
  (cd "$dir" && git init -q && git add .clang-format .gitignore core && git -c user.name=t -c user.email=t@t commit -qm t)
  # A drifted file that was never touched since any commit is found too.
  rc=0
  out=$(check_tree "$dir") || rc=$?
  if [ $rc -eq 0 ] || ! grep -q 'drifted.h:2' <<<"$out" || grep -q 'good.cpp\|generated\|notes' <<<"$out"; then
    echo "format self-test failed: a drifted committed file was not reported alone:"
    printf '%s\n' "$out"
    return 1
  fi
  # So is an uncommitted edit, and the tree passes once both are formatted.
  printf 'struct Drift {\n    int notices;  // two blanks too many\n};\n' >"$dir/core/shell/drifted.h"
  printf 'int formatted(int a)  { return a + 1; }\n' >"$dir/core/shell/good.cpp"
  rc=0
  out=$(check_tree "$dir") || rc=$?
  if [ $rc -eq 0 ] || ! grep -q 'good.cpp:1' <<<"$out"; then
    echo "format self-test failed: an uncommitted drift was not reported:"
    printf '%s\n' "$out"
    return 1
  fi
  printf 'int formatted(int a) { return a + 1; }\n' >"$dir/core/shell/good.cpp"
  printf 'int  added ;\n' >"$dir/core/shell/added.cpp"
  rc=0
  out=$(check_tree "$dir") || rc=$?
  if [ $rc -eq 0 ] || ! grep -q 'added.cpp:1' <<<"$out"; then
    echo "format self-test failed: a new file that git does not ignore was not reported:"
    printf '%s\n' "$out"
    return 1
  fi
  printf 'int added;\n' >"$dir/core/shell/added.cpp"
  rm "$dir/core/shell/good.cpp"
  if ! out=$(check_tree "$dir"); then
    echo "format self-test failed: a formatted tree was reported:"
    printf '%s\n' "$out"
    return 1
  fi
  echo "format check: self-test passed"
}

case "${1:-}" in
  --self-test) self_test ;;
  --root) check_tree "$2" ;;
  "")
    if ! top=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null); then
      echo "format: not a git checkout"
      exit 1
    fi
    check_tree "$top"
    ;;
  *)
    echo "usage: tools/check-format.sh [--root DIR | --self-test]" >&2
    exit 2
    ;;
esac
