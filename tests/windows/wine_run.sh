#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: one Wine prefix kept
# outside the work tree (made on first use), Wine's own messages off, and
# the build's private sound server (pulse_server.sh) when it runs, so
# DirectSound has a device. The program's exit code is this script's.
#   wine_run.sh PROGRAM.exe ARGS...
set -uo pipefail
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
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once; one of them makes the prefix.
  exec 9>"$cache/wineprefix.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  flock -u 9
fi
exec wine "$@"
