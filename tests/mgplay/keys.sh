#!/usr/bin/env bash
# keys.sh PLAYER CLIP10 CLIP3: the keys, typed into the window, the
# on-screen display they bring up, and a resized window. CLIP10 (10 s) and
# CLIP3 (3 s) are played as a list; Page Up past CLIP10's end moves on to
# CLIP3, < goes back to CLIP10 and > on to CLIP3, which plays to its end.
set -uo pipefail
source "$(dirname "$0")/display.sh"
play_the_list "$@"
xdotool mousemove 400 300  # the keyboard follows the pointer without a window manager

# The window (320 x 240) stands at (240, 180); the display's text starts
# near its top left corner.
shows_no_text 246 186 80 14 || fail "text on the picture before any key"
eventually "a second played" title '00:0[1-9] / 00:10 - playing - volume 40'
xdotool key space
eventually "space paused" title '[0-9:]+ / 00:10 - paused - volume 40'
eventually "the display showed the state while paused" shows_text 248 188 80 12
# A larger window: the engine is asked for its size, so the halves now reach
# near its top and bottom edges. (Full screen: fullscreen.sh.)
window=$(xdotool search --name 'player_red_green' | head -n 1)
xdotool windowmove "$window" 80 60 windowsize "$window" 640 480
eventually "the picture filled the larger window" shows_red_green 700 80 700 520
eventually "the display stayed while paused" shows_text 92 72 100 16
xdotool key m
eventually "m muted" title '[0-9:]+ / 00:10 - paused - muted'
xdotool key m Up
eventually "m unmuted and Up raised the volume" title '[0-9:]+ / 00:10 - paused - volume 50'
xdotool key 9
eventually "9 lowered the volume" title '[0-9:]+ / 00:10 - paused - volume 40'
xdotool key 0
eventually "0 raised the volume" title '[0-9:]+ / 00:10 - paused - volume 50'
# A seek while paused stays paused (paused_seek.sh looks at its picture);
# space plays on from there.
xdotool key Right
eventually "Right seeked 5 s on, paused" title '00:0[5-9] / 00:10 - paused - volume 50'
xdotool key space
eventually "space played on" title '00:0[5-9] / 00:10 - playing - volume 50'
xdotool key Home
eventually "Home went back to the start" title '00:0[0-3] / 00:10 - playing - volume 50'
xdotool key Right
eventually "Right seeked 5 s on again" title '00:0[5-9] / 00:10 - playing - volume 50'
xdotool key Next  # Page Down
eventually "Page Down went back 60 s, to the start" title '00:0[0-4] / 00:10 - playing - volume 50'
eventually "the display went away while playing" shows_no_text 92 72 100 16
xdotool key Prior  # Page Up
eventually "Page Up past the end went on to the next file" \
  title_is '"player_red_green_320x240_3s.mp4 - [0-9:]+ / 00:03 - playing - volume 50"'
xdotool key less
eventually "< went back a file" title '00:0[0-3] / 00:10 - playing - volume 50'
xdotool key greater
eventually "> went on a file" \
  title_is '"player_red_green_320x240_3s.mp4 - [0-9:]+ / 00:03 - playing - volume 50"'
finished "00:03 / 00:03  stopped"
grep -qx "00:10 / 00:10  stopped  volume 50" "$work/out" || fail "the first file did not end at its end"
