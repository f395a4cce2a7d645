#!/usr/bin/env bash
# sound_only.sh PLAYER COVERED PLAIN: a song with a cover shows the cover;
# sound with no picture at all shows the file's name on the dark area.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 covered=$2 plain=$3
start_display
start_player "$player" "$covered"
# The 320 x 320 cover, blue (48, 96, 192), at the centre of the screen.
eventually "the cover was on screen" shows_colour 400 300 48 96 192
finished "00:03 / 00:03  stopped"

start_player "$player" "$plain"
# The 910 x 326 area, fitted to 90 % of the screen: 720 x 258 at (40, 171).
eventually "the dark area was on screen" shows_colour 60 190 28 34 44
eventually "the file's name was on the dark area" shows_text 330 292 140 12
finished "00:03 / 00:03  stopped"
