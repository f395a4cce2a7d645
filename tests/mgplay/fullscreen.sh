#!/usr/bin/env bash
# fullscreen.sh PLAYER CLIP10: --fs starts in full screen, where the
# on-screen display shows over the picture; a double click, f and Esc leave
# it, f enters it, and q quits from it. Under a window manager (without one:
# fullscreen_no_wm.sh).
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip10=$2
start_display
start_window_manager
start_player "$player" --fs "$clip10"
eventually "the window filled the screen" window_is 800x600
# The 4:3 picture fills the 800 x 600 screen: red above y = 300, green below.
eventually "the picture filled the screen" shows_red_green 600 150 600 450
xdotool mousemove 400 300 key space
eventually "the display showed the state at the top left" shows_text 20 20 150 20
xdotool click --repeat 2 --delay 80 1
eventually "a double click left full screen" window_is 640x360
xdotool key f
eventually "f entered full screen again" window_is 800x600
xdotool key Escape
eventually "Esc left full screen" window_is 640x360
xdotool key f
eventually "f entered full screen once more" window_is 800x600
xdotool key q
finished "00:0"
