# Sourced by the window tests: a virtual display of the test's own, the
# player on it, and looks at the screen and the window title.
#   work        a scratch folder, removed at exit
#   player_pid  the player started by start_player
work=$(mktemp -d)
xvfb_pid= player_pid= wm_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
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

# start_display [WxH]: a screen of that size (800 x 600 by default) on a
# free display number, which Xvfb picks and writes once it listens.
start_display() {
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display number"
  export DISPLAY=:$(head -n 1 "$work/display")
}

# Full screen is the window manager's to grant; without one the window keeps
# its size. Openbox, which honours full-screen requests, on the display.
start_window_manager() {
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start: $(cat "$work/wm.log")"
    sleep 0.1
  done
  fail "openbox did not take the display"
}

# The X11 client libraries behind SDL's window (D-Bus, the input method and
# cursor modules) leave blocks behind at exit that no suppression can name;
# the player's own objects are leak-checked by the cases without a window.
# run_player replaces the shell it runs in, so that a background player's
# pid is its own and a signal sent to it reaches it: call it in a subshell.
run_player() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$@"; }
start_player() {
  (run_player "$@") >"$work/out" 2>"$work/err" &
  player_pid=$!
}

# shows_red_green X1 Y1 X2 Y2: the screen is red near (X1, Y1) and green
# near (X2, Y2), the colours of the test clip's top and bottom halves.
near() {  # near R G B R0 G0 B0: each channel within 48
  (( $1 - $4 < 48 && $4 - $1 < 48 && $2 - $5 < 48 && $5 - $2 < 48 && $3 - $6 < 48 && $6 - $3 < 48 ))
}
fx_pixel='%[fx:int(255*p{X,Y}.r)] %[fx:int(255*p{X,Y}.g)] %[fx:int(255*p{X,Y}.b)]'
shows_red_green() {
  local pixels
  import -window root "$work/shot.png" 2>/dev/null || return 1
  pixels=$(convert "$work/shot.png" -format "${fx_pixel//X,Y/$1,$2} ${fx_pixel//X,Y/$3,$4}" info:) || return 1
  read -r -a pixels <<<"$pixels"
  near "${pixels[@]:0:3}" 208 32 32 && near "${pixels[@]:3:3}" 32 176 64
}
# shows_colour X Y R G B: the screen is near (R, G, B) at (X, Y).
shows_colour() {
  local pixel
  import -window root "$work/shot.png" 2>/dev/null || return 1
  pixel=$(convert "$work/shot.png" -format "${fx_pixel//X,Y/$1,$2}" info:) || return 1
  read -r -a pixel <<<"$pixel"
  near "${pixel[@]}" "$3" "$4" "$5"
}

# The text the player draws is white on a dark translucent box, over a
# picture (red, green, or the dark sound-only area) that has no white.
# shows_text X Y W H: in that rectangle of the screen there are white
# letters on the box; shows_no_text X Y W H: nothing there is light.
brightness_range() {  # X Y W H: the darkest and the lightest grey, 0 to 1
  import -window root "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:minima] %[fx:maxima]' info:
}
shows_text() {
  local range
  range=$(brightness_range "$@") || return 1
  awk '{ exit !($1 < 0.2 && $2 > 0.8) }' <<<"$range"
}
shows_no_text() {
  local range
  range=$(brightness_range "$@") || return 1
  awk '{ exit !($2 < 0.7) }' <<<"$range"
}

# window_is WxH [X,Y]: the player's window (found by its title) has that
# size, and stands at that position.
window_is() {
  local window geometry
  window=$(xdotool search --name ' - [0-9:]+ / [0-9:]+ - ' | head -n 1) || return 1
  geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null) || return 1
  grep -q "Geometry: $1\$" <<<"$geometry" && { [ -z "${2:-}" ] || grep -q "Position: $2 " <<<"$geometry"; }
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

# play_the_list PLAYER CLIP10 CLIP3: the player on a display of its own with
# the 10-second clip and then the 3-second one, at volume 40, once the
# picture shows; title REGEX then looks at the first clip's title.
play_the_list() {
  start_display
  start_player "$1" --volume 40 "$2" "$3"
  eventually "the picture was on screen" shows_red_green 400 240 400 360
}
title() { title_is "\"player_red_green_320x240_10s.mp4 - $1\""; }

# exits CODE [SECONDS]: the player ends within SECONDS (20 by default) with
# exit code CODE.
exits() {
  local rc
  for _ in $(seq 1 $((${2:-20} * 5))); do
    kill -0 "$player_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$player_pid" 2>/dev/null && fail "the player did not end within ${2:-20} s"
  wait "$player_pid"
  rc=$?
  player_pid=
  [ "$rc" -eq "$1" ] || fail "exit $rc, expected $1"
}

# finished [LAST]: the player exited 0 at the clip's end, its last line
# starting with LAST (by default the end of the 3-second clip).
finished() {
  local last=${1:-00:03 / 00:03  stopped}
  exits 0
  [[ "$(tail -n 1 "$work/out")" == "$last"* ]] || fail "did not play to the end"
}
