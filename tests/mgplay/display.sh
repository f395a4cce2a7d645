# Sourced by the window tests: a virtual display of the test's own, the
# player on it, and looks at the screen and the window title.
#   work        a scratch folder, removed at exit
#   player_pid  the player started by start_player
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

# An 800 x 600 screen on a free display number, which Xvfb picks and writes
# once it listens.
start_display() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=:$(head -n 1 "$work/display")
}

# The X11 client libraries behind SDL's window (D-Bus, the input method and
# cursor modules) leave blocks behind at exit that no suppression can name;
# the player's own objects are leak-checked by the cases without a window.
start_player() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@" >"$work/out" 2>"$work/err" &
  player_pid=$!
}

# shows_red_green X1 Y1 X2 Y2: the screen is red near (X1, Y1) and green
# near (X2, Y2), the colours of the test clip's top and bottom halves.
near() {  # near R G B R0 G0 B0: each channel within 48
  (( $1 - $4 < 48 && $4 - $1 < 48 && $2 - $5 < 48 && $5 - $2 < 48 && $3 - $6 < 48 && $6 - $3 < 48 ))
}
shows_red_green() {
  local fx='%[fx:int(255*p{X,Y}.r)] %[fx:int(255*p{X,Y}.g)] %[fx:int(255*p{X,Y}.b)]' pixels
  import -window root "$work/shot.png" 2>/dev/null || return 1
  pixels=$(convert "$work/shot.png" -format "${fx//X,Y/$1,$2} ${fx//X,Y/$3,$4}" info:) || return 1
  read -r -a pixels <<<"$pixels"
  near "${pixels[@]:0:3}" 208 32 32 && near "${pixels[@]:3:3}" 32 176 64
}

# title_is REGEX: the player's window has a title matching REGEX (quotes
# included, as xwininfo prints it).
title_is() { local tree; tree=$(xwininfo -root -tree 2>/dev/null); grep -qE "$1" <<<"$tree"; }

# eventually DESCRIPTION COMMAND...: COMMAND succeeds within 15 s while the
# player runs.
eventually() {
  local what=$1
  shift
  for _ in $(seq 1 75); do
    "$@" && return 0
    kill -0 "$player_pid" 2>/dev/null || fail "the player ended before $what"
    sleep 0.2
  done
  fail "never: $what"
}

# finished: waits up to 20 s for the player; it must have exited 0 at the
# clip's end.
finished() {
  local rc
  for _ in $(seq 1 100); do
    kill -0 "$player_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$player_pid" 2>/dev/null && fail "the player did not end"
  wait "$player_pid"
  rc=$?
  player_pid=
  [ "$rc" -eq 0 ] || fail "exit $rc, expected 0"
  [ "$(tail -n 1 "$work/out")" = "00:03 / 00:03  stopped" ] || fail "did not play to the end"
}
