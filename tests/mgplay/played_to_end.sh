#!/usr/bin/env bash
# played_to_end.sh PLAYER HOW FILE LAST [OPTIONS]: plays FILE without a window
# and checks the exit code and the last progress line. HOW: flag (--headless),
# nodisplay (no display, so the player must choose by itself), tty (stdout is
# a terminal: one line rewritten in place), nosound (--headless, and SDL told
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

case $how in
  nodisplay)
    grep -q "playing without a window" "$err" || fail "no notice that there is no window"
    ! grep -qi "error" "$err" || fail "a notice that is no error said \"error\"" ;;
  nosound) grep -qx "no sound device: playing silently" "$err" || fail "no notice that there is no sound device" ;;
  tty)
    # Rewritten in place: the only newline ends the final line.
    [ "$(tr -cd '\n' <"$out" | wc -c)" -eq 1 ] || fail "progress lines were not rewritten in place"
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
  while read -r clock _; do
    seconds=$((10#${clock%%:*} * 60 + 10#${clock##*:}))
    [ "$seconds" -ge "$from" ] || fail "a line after the first stands at $clock, before --start $from"
  done < <(tail -n +2 "$out")
fi
exit 0
