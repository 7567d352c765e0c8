#!/usr/bin/env bash
# Draws the product's icons with ImageMagick (run once; the .ico files are
# committed): the application icon, and the tray icons for processing
# running (green mark) and stopped (grey mark), each for a light and a dark
# taskbar.
set -euo pipefail
cd "$(dirname "$0")"
draw() {  # draw <out.ico> <band colour> <mark colour> <outline colour>
  local out=$1 band=$2 mark=$3 outline=$4 sizes=() s
  for s in 16 24 32 48 256; do
    local r=$((s * 3 / 16)) w=$((s - 1)) m=$((s / 2)) d=$((s * 5 / 32))
    convert -size ${s}x${s} xc:none \
      -fill "$band" -stroke "$outline" -strokewidth $((s / 32 + 1)) -draw "roundrectangle 0,0 $w,$w $r,$r" \
      -stroke none -fill '#14171C' -draw "rectangle $((s / 4)),$((s / 4)) $((s * 3 / 4)),$((s / 4 + s / 8))" \
      -draw "polygon $((s * 3 / 4)),$((s / 4 + s / 8)) $((s / 4 + s / 8)),$((s * 3 / 4 - s / 8)) $((s / 4)),$((s * 3 / 4 - s / 8)) $((s * 3 / 4 - s / 8)),$((s / 4 + s / 8))" \
      -draw "rectangle $((s / 4)),$((s * 3 / 4 - s / 8)) $((s * 3 / 4)),$((s * 3 / 4))" \
      -fill "$mark" -stroke white -strokewidth $((s / 32 + 1)) -draw "circle $((s - d - 1)),$((s - d - 1)) $((s - 1)),$((s - d - 1))" \
      "icon-$s.png"
    sizes+=("icon-$s.png")
  done
  convert "${sizes[@]}" "$out"
  rm -f "${sizes[@]}"
}
draw zelvane.ico '#FE7200' '#FE7200' '#E06400'
draw tray-running-light.ico '#FE7200' '#0E8A47' '#14171C'
draw tray-running-dark.ico '#FE7200' '#46C97F' '#F0F1F4'
draw tray-stopped-light.ico '#FE7200' '#9AA1AC' '#14171C'
draw tray-stopped-dark.ico '#FE7200' '#7A808A' '#F0F1F4'
