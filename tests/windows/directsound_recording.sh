#!/usr/bin/env bash
# Plays FILE through the engine under Wine into a sound server of this test's
# own (a null sink), records the sink's monitor meanwhile, and checks the
# recording (recorded_tone.py) and what the host saw: the pictures counted
# (MIN to MAX) and a position at the end.
#   directsound_recording.sh BUILD_DIR FILE SECONDS TOLERANCE LEFT_HZ RIGHT_HZ MIN_PICTURES MAX_PICTURES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 file=$2 seconds=$3 tolerance=$4 left=$5 right=$6 min=$7 max=$8
work=$(mktemp -d)
export MG_PULSE_DIR=$work/pulse
cleanup() {
  [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null || true
  "$here/pulse_server.sh" stop "$MG_PULSE_DIR" || true
  rm -rf "$work"
}
trap cleanup EXIT
"$here/pulse_server.sh" start "$MG_PULSE_DIR"
parec --server "unix:$MG_PULSE_DIR/native" -d mg_sink.monitor --format=s16le --rate=44100 --channels=2 \
  --raw >"$work/recording.raw" &
recorder=$!
sleep 0.5
seen=$("$here/wine_run.sh" "$build/bin/mg_directsound_play.exe" "$file" | tr -d '\r')
sleep 0.5
kill "$recorder"; wait "$recorder" 2>/dev/null || true; recorder=
echo "host saw: $seen"
read -r _ pictures _ position _ duration _ state <<<"$seen"
status=0
python3 "$here/recorded_tone.py" "$work/recording.raw" "$seconds" "$tolerance" "$left" "$right" || status=1
if [ "$pictures" -lt "$min" ] || [ "$pictures" -gt "$max" ]; then
  echo "FAILED: $pictures pictures, expected $min to $max"; status=1
fi
if [ "$state" -ne 0 ] || [ "$position" -lt $((duration - 200)) ]; then
  echo "FAILED: not stopped at the end (position $position ms of $duration ms, state $state)"; status=1
fi
exit $status
