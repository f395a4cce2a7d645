#!/usr/bin/env bash
# window_interrupt.sh PLAYER CLIP: Ctrl-C (SIGINT) while the window plays
# ends the player as on a terminal: at once, with exit code 130, after the
# line of where it stood.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip=$2
start_display
start_player "$player" --volume 40 "$clip"
eventually "the picture was on screen" shows_red_green 400 240 400 360
kill -INT "$player_pid"
exits 130 5
grep -qE '^00:0[0-9] / 00:10  playing' "$work/out" || fail "no line of where it stood"
exit 0
