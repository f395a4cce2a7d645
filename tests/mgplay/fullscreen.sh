#!/usr/bin/env bash
# fullscreen.sh PLAYER CLIP10: --fs starts in full screen, where the
# on-screen display shows over the picture; a double click and f leave and
# enter it. Under a window manager, which full screen needs.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip10=$2
start_display
start_window_manager
start_player "$player" --fs "$clip10"
size_is() {  # size_is WxH: the player's window has that size
  local window geometry
  window=$(xdotool search --name 'player_red_green' | head -n 1) || return 1
  geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null) || return 1
  grep -q "Geometry: $1" <<<"$geometry"
}
eventually "the window filled the screen" size_is 800x600
# The 4:3 picture fills the 800 x 600 screen: red above y = 300, green below.
eventually "the picture filled the screen" shows_red_green 600 150 600 450
xdotool mousemove 400 300 key space
eventually "the display showed the state at the top left" shows_text 20 20 150 20
xdotool click --repeat 2 --delay 80 1
eventually "a double click left full screen" size_is 640x360
xdotool key f
eventually "f entered full screen again" size_is 800x600
xdotool key q
finished "00:0"
