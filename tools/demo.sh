#!/usr/bin/env bash
# The README's demo: the main job of the program on sample data, in a scratch folder.
set -euo pipefail
exe=$(realpath "$1")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=$(mktemp -d /tmp/zelvane-demo.XXXXXX)
cd "$scratch"
echo "scratch folder: $scratch"
echo "\$ zelvane --version"
"$exe" --version
echo
echo "\$ zelvane --write-default-config zelvane.cfg"
"$exe" --write-default-config zelvane.cfg
echo
echo "\$ zelvane --show-config zelvane.cfg"
"$exe" --show-config zelvane.cfg

# Offline folder processing: the sample job files of examples/ in a scratch
# input folder, answered with result files in the output folder. No register
# is involved; two of the samples are meant to fail their dry run.
examples="$repo/examples"
mkdir -p jobs-demo/input
cp "$examples"/*.inp jobs-demo/input/
sed "s#^logFolder=.*#logFolder=$scratch/jobs-demo/logs#" "$examples/zelvane.cfg" > jobs-demo/zelvane.cfg
cd jobs-demo
echo
echo "\$ zelvane --parse input/cash_sale_units.inp"
"$exe" --parse input/cash_sale_units.inp
echo
echo "\$ zelvane --process-folder zelvane.cfg"
rc=0
"$exe" --process-folder zelvane.cfg || rc=$?
echo "(exit code $rc: 0 success, 1 warnings, 2 some dry runs failed)"
for out in output/*.out; do
  echo
  echo "--- $out"
  # Result files end their lines with CR LF, as Olvetra expects.
  tr -d '\r' < "$out"
  echo
done
cd ..
