#!/usr/bin/env bash
# paused_seek.sh PLAYER CLIP: a seek while paused stays paused, at the
# target, with the target's picture on screen. CLIP is blue for its first
# 5 s and yellow for the next 5.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip=$2
start_display
start_player "$player" --volume 40 "$clip"
clip_title() { title_is "\"$(basename "$clip") - $1 - volume 40\""; }
# The window (320 x 240) stands at the screen's centre.
blue() { shows_colour 400 300 32 64 192; }
yellow() { shows_colour 400 300 224 192 32; }
eventually "the first half played" blue
xdotool mousemove 400 300 key space  # the keyboard follows the pointer
eventually "space paused" clip_title '[0-9:]+ / 00:10 - paused'
# Each seek: the position at the target, the picture the target's, and
# still there, paused, a while later.
seek() {  # seek KEY TIME COLOUR
  xdotool key "$1"
  eventually "$1 showed $3 at $2, paused" both "$2" "$3"
  sleep 1.5
  both "$2" "$3" || fail "$1 did not stay paused at $2"
}
both() { clip_title "$1 / 00:10 - paused" && "$2"; }
seek Home 00:00 blue
seek Right 00:05 yellow
seek Left 00:00 blue
xdotool key space
eventually "space played on after the seeks" clip_title '00:0[1-4] / 00:10 - playing'
xdotool key q
finished "00:0"
