#!/usr/bin/env bash
# window.sh PLAYER CLIP: on a virtual display of its own, the player opens a
# window, plays CLIP (320 x 240, top half red, bottom half green) to the end
# and exits 0. While it plays, the screen must show the picture the right way
# round in its colours, and the title the file, the times and the volume.
set -uo pipefail
player=$1 clip=$2
work=$(mktemp -d)
xvfb_pid= player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  for f in out err; do echo "--- $f:" >&2; cat "$work/$f" >&2 2>/dev/null; done
  if [ -s "$work/shot.png" ]; then
    keep=${TMPDIR:-/tmp}/mgplay-window-$$.png
    cp "$work/shot.png" "$keep" && echo "last screenshot: $keep" >&2
  fi
  exit 1
}

# A display number that is free: Xvfb picks it and writes it once it listens.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=:$(head -n 1 "$work/display")

# The X11 client libraries behind SDL's window (D-Bus, the input method and
# cursor modules) leave blocks behind at exit that no suppression can name;
# the player's own objects are leak-checked by the cases without a window.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$player" --volume 40 "$clip" >"$work/out" 2>"$work/err" &
player_pid=$!

# Without a window manager the window sits at the centre of the screen:
# (400, 240) lies in the picture's top half, (400, 360) in its bottom half.
near() {  # near "srgb(r,g,b)" R G B: each channel within 48
  local r g b
  IFS=', ' read -r r g b <<<"$(sed 's/^[a-z]*(\(.*\))$/\1/' <<<"$1")"
  (( ${r%.*} - $2 < 48 && $2 - ${r%.*} < 48 && ${g%.*} - $3 < 48 && $3 - ${g%.*} < 48 &&
     ${b%.*} - $4 < 48 && $4 - ${b%.*} < 48 ))
}
seen_picture=0 seen_title=0
while kill -0 "$player_pid" 2>/dev/null; do
  if [ $seen_picture -eq 0 ] && import -window root "$work/shot.png" 2>/dev/null; then
    read -r top bottom < <(convert "$work/shot.png" -format '%[pixel:p{400,240}] %[pixel:p{400,360}]' info:)
    near "$top" 208 32 32 && near "$bottom" 32 176 64 && seen_picture=1
  fi
  if [ $seen_title -eq 0 ] &&
     xwininfo -root -tree 2>/dev/null | grep -qE '"player_red_green_320x240_3s.mp4 - 00:0[0-3] / 00:03 - playing - volume 40"'; then
    seen_title=1
  fi
  sleep 0.2
done
wait "$player_pid"
rc=$?
player_pid=
[ "$rc" -eq 0 ] || fail "exit $rc, expected 0"
[ "$(tail -n 1 "$work/out")" = "00:03 / 00:03  stopped" ] || fail "did not play to the end"
[ $seen_picture -eq 1 ] || fail "no screenshot showed the red top and green bottom (last: $top $bottom)"
[ $seen_title -eq 1 ] || fail "the title never showed the file, times, state and volume"
exit 0
