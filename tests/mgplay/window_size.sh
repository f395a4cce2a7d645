#!/usr/bin/env bash
# window_size.sh PLAYER CLIP WIDTH HEIGHT: the player opens its window for
# CLIP at WIDTH x HEIGHT, the picture's displayed size.
set -uo pipefail
source "$(dirname "$0")/display.sh"
player=$1 clip=$2 width=$3 height=$4
# The size of the window titled after the clip, as xwininfo lists it.
window_size_is() {
  xwininfo -root -tree 2>/dev/null | grep -F "\"$(basename "$clip") - " | grep -qE " $1x$2\\+"
}
start_display
start_player "$player" "$clip"
eventually "the window was ${width} x ${height}" window_size_is "$width" "$height"
finished
