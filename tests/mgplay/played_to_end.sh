#!/usr/bin/env bash
# played_to_end.sh PLAYER HOW FILE LAST [OPTIONS]: plays FILE without a window
# and checks the exit code and the last progress line. HOW: flag (--headless),
# nodisplay (no display, so the player must choose by itself; with
# nodisplay_traced the trace asked for too), tty (stdout is
# a terminal: the file's name, then one line rewritten in place), nosound (--headless, and SDL told
# to use a sound driver that does not exist). With --start S (or --start=S,
# or -ss S), every line after the first must stand at S or later.
set -uo pipefail
player=$1 how=$2 file=$3 last=$4
read -r -a extra <<<"${5:-}"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "$*" >&2; echo "--- stdout:" >&2; cat -A "$out" >&2; echo "--- stderr:" >&2; cat "$err" >&2; exit 1; }

# A clip of a few seconds that has not ended in 40 s will not end.
limit=(timeout 40)
case $how in
  flag) "${limit[@]}" "$player" --headless "${extra[@]}" "$file" >"$out" 2>"$err" ;;
  nosound) SDL_AUDIODRIVER=no_such_driver "${limit[@]}" "$player" --headless "${extra[@]}" "$file" >"$out" 2>"$err" ;;
  # No XDG_RUNTIME_DIR either, which SDL's Wayland driver complains about.
  nodisplay) env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "${limit[@]}" "$player" "${extra[@]}" "$file" >"$out" 2>"$err" ;;
  nodisplay_traced) env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TORVANE_MEDIAGRAPH_TRACE=1 \
    "${limit[@]}" "$player" "${extra[@]}" "$file" >"$out" 2>"$err" ;;
  tty)
    # No newline translation on the terminal, so what the player wrote is
    # what lands in the file.
    printf -v command '%q ' "${limit[@]}" "$player" --headless "${extra[@]}" "$file"
    script -qec "stty -onlcr; $command 2>$(printf %q "$err")" /dev/null >"$out" ;;
esac
rc=$?
[ "$rc" -ne 124 ] || fail "still playing after 40 s"
[ "$rc" -eq 0 ] || fail "exit $rc, expected 0"

# The last line, after any rewrite in place.
final=$(tr '\r' '\n' <"$out" | sed '/^ *$/d' | tail -n 1)
[ "$final" = "$last" ] || fail "last line \"$final\", expected \"$last\""

# The notices are in plain words; the drivers' names and words are only
# for a trace that was asked for.
drivers='\b(sdl|x11|wayland|offscreen|dummy|kmsdrm|pulse|pulseaudio|alsa)\b'
[ "$how" = nodisplay_traced ] || ! grep -qiE "$drivers" "$err" || fail "a notice named a driver"
case $how in
  nodisplay)
    grep -qx "no display: playing without a window" "$err" || fail "no notice that there is no window"
    ! grep -qi "error" "$err" || fail "a notice that is no error said \"error\"" ;;
  nodisplay_traced)
    grep -qx "no display: playing without a window" "$err" || fail "no notice that there is no window"
    grep -qx "mgplay: SDL video: .*" "$err" || fail "the trace did not say what SDL found" ;;
  nosound) grep -qx "no sound device: playing silently" "$err" || fail "no notice that there is no sound device" ;;
  tty)
    # The file named as it starts; then rewritten in place: the only other
    # newline ends the final line.
    [ "$(head -n 1 "$out")" = "Playing: $file" ] || fail "the file was not named as it started"
    [ "$(tr -cd '\n' <"$out" | wc -c)" -eq 2 ] || fail "progress lines were not rewritten in place"
    [ "$(tr -cd '\r' <"$out" | wc -c)" -ge 3 ] || fail "fewer than two progress updates" ;;
esac

from=
for ((i = 0; i < ${#extra[@]}; i++)); do
  case ${extra[$i]} in
    --start | -ss) from=${extra[$((i + 1))]} ;;
    --start=*) from=${extra[$i]#--start=} ;;
  esac
done
if [ -n "$from" ]; then
  # A start at or past the end: the exit and the last line are what count.
  end=${last%% *}
  end=$((10#${end%%:*} * 60 + 10#${end##*:}))
  [ "$from" -lt "$end" ] || from=0
  while read -r clock _; do
    seconds=$((10#${clock%%:*} * 60 + 10#${clock##*:}))
    [ "$seconds" -ge "$from" ] || fail "a line after the first stands at $clock, before --start $from"
  done < <(tail -n +2 "$out")
fi
exit 0
