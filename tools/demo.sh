#!/usr/bin/env bash
# The README's demo: the main job of the program on sample data, in a scratch folder.
set -euo pipefail
exe=$(realpath "$1")
scratch=$(mktemp -d /tmp/zelvane-demo.XXXXXX)
cd "$scratch"
echo "scratch folder: $scratch"
echo "\$ zelvane --version"
"$exe" --version
