#!/usr/bin/env bash
# Runs a command (the Windows tests) with the build's Wine prefix up for the
# whole of it: its wineserver and Wine's own services (services.exe,
# explorer.exe, winedevice.exe ...) started here first, with no standard
# stream of anyone's, and ended when the command has.
#
# Left to the tests, the first Wine program of the prefix starts them and
# they inherit its standard error: a pipe of CTest's, which then waits for
# that test until the last Wine program of the prefix has ended, holding
# one of its parallel slots the whole run.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${ZLV_WINEPREFIX:-$here/build/windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
"$@"
rc=$?
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
exit $rc
