#!/usr/bin/env bash
# mouse.sh PLAYER CLIP10 CLIP3: a click on the progress bar seeks there, the
# wheel changes the volume, and Enter skips to the next file of the list.
set -uo pipefail
source "$(dirname "$0")/display.sh"
play_the_list "$@"

# The window (320 x 240) stands at (240, 180): its bar runs along y = 419,
# and three quarters of the way along it is 7.5 s, sought as 7 s.
xdotool mousemove 480 416 click 1
eventually "the click seeked to three quarters" title '00:0[7-9] / 00:10 - playing - volume 40'
xdotool mousemove 400 300 click 5
eventually "the wheel down lowered the volume" title '[0-9:]+ / 00:10 - playing - volume 35'
eventually "the display showed the new volume" shows_text 248 188 80 12
xdotool click 4 click 4
eventually "the wheel up raised the volume" title '[0-9:]+ / 00:10 - playing - volume 45'
# A click in the picture, above the bar, seeks nowhere.
xdotool mousemove 260 200 click 1
sleep 1
title '00:0[7-9] / 00:10 - playing - volume 45' || fail "a click on the picture seeked"
xdotool key Return
eventually "Enter went on to the next file" \
  title_is '"player_red_green_320x240_3s.mp4 - [0-9:]+ / 00:03 - playing - volume 45"'
finished "00:03 / 00:03  stopped"
