#!/usr/bin/env bash
# fullscreen_no_wm.sh PLAYER CLIP10: with no window manager to grant it, --fs
# still covers the whole screen, the 4:3 picture scaled to the screen's
# height at its own shape; Esc leaves full screen, and a second Esc, in the
# window, quits.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip10=$2
# Wider than 4:3, so the picture leaves a black bar either side.
start_display 1000x600
start_player "$player" --fs "$clip10"
eventually "the window covered the screen" window_is 1000x600 0,0
# 800 x 600 from x = 100: red down to y = 300, green below, near its corners too.
eventually "the picture filled the screen's height" shows_red_green 500 150 500 450
shows_red_green 110 10 890 580 || fail "the picture did not reach the screen's top and bottom"
shows_colour 50 300 0 0 0 && shows_colour 950 300 0 0 0 || fail "the picture was stretched over the bars"
xdotool mousemove 500 300 key Escape  # the keyboard follows the pointer
eventually "Esc left full screen" window_is 640x360
kill -0 "$player_pid" 2>/dev/null || fail "the first Esc quit"
xdotool mousemove 500 300 key Escape
exits 0
