#!/usr/bin/env bash
# no_window_flash.sh PLAYER FILE SENTENCE: on a display, a file the engine
# refuses is answered with the reason on stderr's first line, exit 1, and
# no window ever mapped.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 file=$2 sentence=$3
start_display
# Every window mapped on the screen, from now on.
xev -root -event substructure >"$work/xev" 2>/dev/null &
xev_pid=$!
trap 'kill $xev_pid 2>/dev/null; cleanup' EXIT
maps() { grep -c '^MapNotify' "$work/xev"; }
# Windows of our own until the watch sees one, to know that it has begun
# (xev may still be starting when the first one maps); each goes after 1 s,
# and all have gone before the player starts.
probes=()
for _ in $(seq 1 20); do
  xmessage -timeout 1 probe >/dev/null 2>&1 &
  probes+=($!)
  for _ in $(seq 1 10); do [ "$(maps)" -ge 1 ] && break 2; sleep 0.1; done
done
wait "${probes[@]}"
[ "$(maps)" -ge 1 ] || fail "the watch on the screen saw no window"
before=$(maps)
(run_player "$player" "$file") >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || fail "exit $rc, expected 1"
first=$(head -n 1 "$work/err")
[[ "$first" == *"$sentence" ]] || fail "the first line said \"$first\", expected \"...$sentence\""
sleep 0.2
[ "$(maps)" -eq "$before" ] || fail "a window was mapped: $(grep -A2 '^MapNotify' "$work/xev" | tail -n 3)"
