#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in ($WINEPREFIX), once and
# completely. A prefix counts as made only when `wineboot -i` and
# `wineserver -w` both succeeded and a program that loads kernel32 and
# advapi32 ran in it; only then is it marked. A wineboot cut short (a time
# limit, Ctrl-C) leaves system.reg without the system DLLs, and every later
# program would fail to load: a prefix without the mark is made again.
# Callers that come at once wait for the one that makes it.
#   wine_prefix.sh           make it unless it is marked
#   wine_prefix.sh --check   also run a program in a marked one, and make it
#                            again if that fails
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mark=$WINEPREFIX/.mg-complete

# cmd.exe links kernel32 and advapi32, the DLLs a cut-short boot lacks.
runs() { [ "$(timeout 120 wine cmd.exe /c echo ready 2>/dev/null | tr -d '\r')" = ready ]; }

make_prefix() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  local started=$SECONDS
  echo "making the Wine prefix $WINEPREFIX" >&2
  timeout 600 wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed in $WINEPREFIX" >&2; return 1; }
  timeout 120 wineserver -w || { echo "wineserver -w failed in $WINEPREFIX" >&2; return 1; }
  runs || { echo "a program does not run in the new prefix $WINEPREFIX" >&2; return 1; }
  touch "$mark"
  echo "Wine prefix made in $((SECONDS - started)) s" >&2
}

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ -f "$mark" ] && { [ "${1:-}" != --check ] || runs; }; then exit 0; fi
make_prefix
