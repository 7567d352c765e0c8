#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (once per build folder):
# font replacements so DirectWrite finds "Segoe UI" and "Consolas", and the
# test serial port COM17 (see below). Each step runs once, marked by a file.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${ZLV_WINEPREFIX:-$here/build/windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/.zlv-ready" ]; then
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
fi

# COM17 as Wine announces a serial port: a port of HKLM\Software\Wine\Ports
# appears in the registry's serial-port map (HARDWARE\DEVICEMAP\SERIALCOMM)
# of every Wine session. It names the link zlv-com17 in the prefix, which
# the device link tests point at the simulated register's pty.
if [ ! -f "$WINEPREFIX/.zlv-com-ready" ]; then
  wine reg add 'HKLM\Software\Wine\Ports' /v COM17 /t REG_SZ /d "$WINEPREFIX/zlv-com17" /f >/dev/null 2>&1 || true
  wineserver -k || true
  wineserver -w || true
  touch "$WINEPREFIX/.zlv-com-ready"
fi
