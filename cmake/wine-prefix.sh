#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (once per build folder):
# font replacements so DirectWrite finds "Segoe UI" and "Consolas".
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${ZLV_WINEPREFIX:-$here/build/windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$WINEPREFIX/.zlv-ready" ]; then exit 0; fi
mkdir -p "$WINEPREFIX"
echo "== making Wine prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
reg=$(mktemp --suffix=.reg)
cat > "$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Segoe UI"="DejaVu Sans"
"Segoe UI Variable"="DejaVu Sans"
"Segoe UI Semibold"="DejaVu Sans"
"Consolas"="DejaVu Sans Mono"
REG
wine regedit /S "$reg" >/dev/null 2>&1 || true
rm -f "$reg"
wineserver -w || true
touch "$WINEPREFIX/.zlv-ready"
