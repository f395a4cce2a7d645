#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: one Wine prefix kept
# outside the work tree ($WINEPREFIX, by default in the project's cache
# folder; made by wine_prefix.sh when it is not complete), Wine's own
# messages off, and the build's private sound server (pulse_server.sh) when
# it runs, so DirectSound has a device. The program's exit code is this
# script's.
#   wine_run.sh PROGRAM.exe ARGS...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${MG_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/torvane-mg}
export WINEPREFIX=${WINEPREFIX:-$cache/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The build folder is the one above the program's bin folder; MG_PULSE_DIR
# names another server's folder.
pulse=${MG_PULSE_DIR:-$(cd "$(dirname "$1")/.." && pwd)/pulse}
if [ -S "$pulse/native" ]; then
  export PULSE_SERVER=unix:$pulse/native
fi
# ./mg makes the prefix before any test; this covers ctest run by hand.
if [ ! -f "$WINEPREFIX/.mg-complete" ]; then
  bash "$here/wine_prefix.sh" || exit 1
fi
exec wine "$@"
