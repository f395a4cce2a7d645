#!/usr/bin/env bash
# window.sh PLAYER CLIP: the player opens a window and plays CLIP (320 x 240,
# top half red, bottom half green) to the end. While it plays, the screen
# shows the picture the right way round in its colours, and the title the
# file, the times, the state and the volume.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip=$2
start_display
start_player "$player" --volume 40 "$clip"
# Without a window manager the window sits at the centre of the screen:
# (400, 240) lies in the picture's top half, (400, 360) in its bottom half.
eventually "the picture was on screen" shows_red_green 400 240 400 360
eventually "the title showed the state" \
  title_is '"player_red_green_320x240_3s.mp4 - 00:0[0-3] / 00:03 - playing - volume 40"'
finished
