#!/usr/bin/env bash
# Checks that the lines a change touches are formatted as .clang-format says.
# The change: what differs from the merge base with origin/main, or, without
# that ref, from HEAD~1, uncommitted edits included. Only changed lines are
# looked at, so the check passes on a tree that was never reformatted whole.
#   tools/check-format.sh [<base commit>]
set -euo pipefail
if ! top=$(git rev-parse --show-toplevel 2>/dev/null); then
  echo "format: not a git checkout, nothing to compare with"
  exit 0
fi
cd "$top"
if [ $# -gt 0 ]; then
  base=$1
elif base=$(git merge-base HEAD origin/main 2>/dev/null); then
  :
elif git rev-parse -q --verify HEAD~1 >/dev/null; then
  base=$(git rev-parse HEAD~1)
else
  echo "format: no earlier commit to compare with, nothing to check"
  exit 0
fi
out=$(git clang-format --binary clang-format --extensions c,cc,cpp,cxx,h,hh,hpp,hxx --diff "$base" 2>&1) || true
case "$out" in
  "no modified files to format"* | "clang-format did not modify any files"*)
    echo "format: the lines changed since ${base:0:12} are formatted"
    exit 0
    ;;
esac
printf '%s\n' "$out"
echo "format: the lines above, changed since ${base:0:12}, are not formatted as .clang-format says;"
echo "        git clang-format ${base:0:12} formats them"
exit 1
