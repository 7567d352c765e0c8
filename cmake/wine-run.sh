#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of the Windows build folder.
# ZLV_WINEPREFIX overrides the prefix; by default it is build/windows/wineprefix.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${ZLV_WINEPREFIX:-$here/build/windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
