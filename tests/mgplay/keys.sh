#!/usr/bin/env bash
# keys.sh PLAYER CLIP: the keys, typed into the window, and a resized window.
# Paused, the clip can no longer end by itself, so only the seek forward can
# end it.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip=$2
start_display
start_player "$player" --volume 40 "$clip"
eventually "the picture was on screen" shows_red_green 400 240 400 360
xdotool mousemove 400 300  # the keyboard follows the pointer without a window manager
title() { title_is "\"player_red_green_320x240_3s.mp4 - [0-9:]+ / 00:03 - $1\""; }

xdotool key space
eventually "space paused" title 'paused - volume 40'
# A larger window: the engine is asked for its size, so the halves now reach
# near its top and bottom edges. (Full screen needs a window manager.)
window=$(xdotool search --name 'player_red_green' | head -n 1)
xdotool windowmove "$window" 80 60 windowsize "$window" 640 480
eventually "the picture filled the larger window" shows_red_green 400 80 400 520
xdotool key m
eventually "m muted" title 'paused - muted'
xdotool key m Up
eventually "m unmuted and Up raised the volume" title 'paused - volume 50'
xdotool key Right
finished
