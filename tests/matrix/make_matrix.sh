#!/usr/bin/env bash
# Makes the media matrix of rows.sh into OUTDIR, several files at a time.
# For each row NAME it leaves:
#   NAME        the medium;
#   NAME.facts  what ffprobe finds in it (frame times, real length, picture
#               size as displayed, its colours, where the thumbnail's picture
#               must go and which frame it shows);
#   NAME.thumb  for media with video, ffmpeg's thumbnail of the same frame:
#               160 x 120 BGR24, top row first, letterboxed as the library's;
#   NAME.picture  and ffmpeg's picture of the first frame as the engine first
#               hands it over: BGR24 at the displayed size, the width cut to a
#               multiple of 16;
# and OUTDIR/matrix.index lists the rows with their expectation columns.
# A file whose recipe has not changed is kept; new files appear only when
# complete, so an interrupted run leaves no half file.
set -euo pipefail
out=${1:?usage: make_matrix.sh OUTDIR [JOBS]}
jobs=${2:-${MG_JOBS:-$(nproc 2>/dev/null || echo 2)}}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# pic SIZE RATE SECONDS [FIRST_FRAME [grey]]: frame n (counted from
# FIRST_FRAME) is one flat colour, red 40 + 24 (n mod 8), green
# 40 + 24 (n / 8 mod 8), blue 40 + 24 (n / 64 mod 8); grey pictures carry
# n mod 8 in all three. Pictures of 8 x 8 or more have a white mark over
# their top-left sixteenth. No pixel is black.
pic() {
  local size=$1 rate=$2 seconds=$3 first=${4:-0} grey=${5:-}
  local n="(N+$first)" r g b mark="gte(W,8)*gte(H,8)*lt(X,W/4)*lt(Y,H/4)"
  r="40+24*mod($n,8)"
  if [ "$grey" = grey ]; then g=$r b=$r
  else g="40+24*mod(floor($n/8),8)" b="40+24*mod(floor($n/64),8)"
  fi
  echo "color=c=black:s=$size:r=$rate:d=$seconds,format=gbrp,geq=r='if($mark,235,$r)':g='if($mark,235,$g)':b='if($mark,235,$b)'"
}

# tone RATE SECONDS [FREQUENCY]
tone() { echo "sine=frequency=${3:-440}:sample_rate=$1:duration=$2"; }

# A mono WAV of SAMPLES samples whose header states RATE samples a second.
wav_with_rate() {
  "${ff[@]}" -f lavfi -i "$(tone 8000 $(awk -v n="$2" 'BEGIN { print n / 8000 }'))" -ac 1 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -f wav "$tmp" || return 1
  local at
  at=$(grep -obUaP 'fmt ' "$tmp" | head -1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  # fmt chunk: id, size, format, channels, then the rate and the byte rate
  le32 "$1" | dd of="$tmp" bs=1 seek=$((at + 12)) conv=notrunc status=none
  le32 $(($1 * 2)) | dd of="$tmp" bs=1 seek=$((at + 16)) conv=notrunc status=none
}
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }

# A 64 x 48 video whose display matrix turns it by DEGREES.
rotated() {
  "${ff[@]}" -f lavfi -i "$(pic 64x48 25 2)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mp4 "$tmp.src" &&
  "${ff[@]}" -i "$tmp.src" -c copy -metadata:s:v:0 rotate="$1" -f mp4 "$tmp"
  local result=$?
  rm -f "$tmp.src"
  return $result
}

# One H.264 stream whose picture grows from 64 x 48 to 128 x 96 after 1 s.
size_change() {
  "${ff[@]}" -f lavfi -i "$(pic 64x48 25 1)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mpegts "$tmp.a" &&
  "${ff[@]}" -f lavfi -i "$(pic 128x96 25 1 25)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -output_ts_offset 1 -f mpegts "$tmp.b" &&
  "${ff[@]}" -i "concat:$tmp.a|$tmp.b" -c copy -f mpegts "$tmp"
  local result=$?
  rm -f "$tmp.a" "$tmp.b"
  return $result
}

# heard FILE: the seconds of sound that FILE's first sound stream decodes to.
heard() {
  local bytes
  bytes=$("${ff[@]}" -i "$1" -map 0:a:0 -ac 1 -ar 48000 -f s16le - | wc -c) || return 1
  awk -v n="$bytes" 'BEGIN { printf "%.6f", n / 96000 }'
}

# joined FORMAT RATE_A CHANNELS_A RATE_B CHANNELS_B CODEC_ARGS...: two 2 s
# tones in FORMAT, each at its own rate and channel count, put one after the
# other as they are (a chained Ogg, or ADTS whose second half counts at
# another rate). Their timestamps do not tell how long they play, so the
# length of the two sounds is stated beside the file ("$tmp.sound").
joined() {
  local format=$1 rate_a=$2 channels_a=$3 rate_b=$4 channels_b=$5; shift 5
  local a b
  "${ff[@]}" -f lavfi -i "$(tone "$rate_a" 2)" -ac "$channels_a" "$@" -f "$format" "$tmp.a" &&
  "${ff[@]}" -f lavfi -i "$(tone "$rate_b" 2 660)" -ac "$channels_b" "$@" -f "$format" "$tmp.b" &&
  a=$(heard "$tmp.a") && b=$(heard "$tmp.b") &&
  cat "$tmp.a" "$tmp.b" >"$tmp" &&
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.6f\n", a + b }' >"$tmp.sound"
  local result=$?
  rm -f "$tmp.a" "$tmp.b"
  return $result
}

# Two 2 s transport streams of pictures and sound, the second's clock going
# on from the first's, joined end to end: their sound overlaps by part of a
# frame where they meet.
ts_joined() {
  "${ff[@]}" -f lavfi -i "$(pic 64x48 25 2)" -f lavfi -i "$(tone 48000 2)" "${x264[@]}" "${aac[@]}" -f mpegts "$tmp.a" &&
  "${ff[@]}" -f lavfi -i "$(pic 64x48 25 2 50)" -f lavfi -i "$(tone 48000 2 880)" "${x264[@]}" "${aac[@]}" \
    -output_ts_offset 2 -f mpegts "$tmp.b" &&
  cat "$tmp.a" "$tmp.b" >"$tmp"
  local result=$?
  rm -f "$tmp.a" "$tmp.b"
  return $result
}

# stated_sound FILE: where a length of sound was stated beside the file, it
# replaces the one its timestamps gave.
stated_sound() {
  [ -s "$1.sound" ] || return 0
  awk -v s="$(cat "$1.sound")" '
    $1 == "video_end" { v = $2 }
    $1 == "audio_end" { $2 = s }
    $1 == "length" { $2 = sprintf("%.6f", v > s ? v : s) }
    { print }' "$1.facts" >"$1.facts.tmp" && mv -f "$1.facts.tmp" "$1.facts"
}

# stream_entry FILE KEY: one entry of the first video stream as ffprobe
# reads it.
stream_entry() {
  ffprobe -v error -select_streams v:0 -show_entries "stream=$2" -of default=nw=1:nk=1 "$1" | head -1
}

# The matrix a stream's colours were made with, as ffmpeg's scale filter
# names it: the one it states, else BT.601 below 720 lines and BT.709 from
# there on, the usual guess for HD against SD.
matrix_of() {
  case $(stream_entry "$1" color_space) in
    bt709) echo bt709 ;;
    fcc) echo fcc ;;
    bt470bg|smpte170m) echo bt601 ;;
    smpte240m) echo smpte240m ;;
    bt2020nc|bt2020c) echo bt2020 ;;
    *) if [ "$2" -ge 720 ]; then echo bt709; else echo bt601; fi ;;
  esac
}

# The first frame within 10 s that is not black (its brightest luma above
# 32), else the first: the picture a thumbnail shows.
first_lit_frame() {
  ffprobe -v error -f lavfi -i "movie=$1,trim=duration=10,signalstats"     -show_entries frame_tags=lavfi.signalstats.YMAX -of csv=p=0 |
    awk '$1 > 32 { print NR - 1; found = 1; exit } END { if (!found) print 0 }'
}

# facts FILE GREY: writes FILE.facts from what ffprobe reads.
facts() {
  local file=$1 grey=$2 probe=(ffprobe -v error -of csv=p=0)
  local start width=0 height=0 rotation=0 times="" video_end=0 audio_end=0
  local matrix=bt601 range=auto thumb_frame=0
  start=$("${probe[@]}" -show_entries format=start_time "$file")
  [[ $start =~ ^-?[0-9.]+$ ]] || start=0
  local stream
  stream=$("${probe[@]}" -select_streams v:0 -show_entries stream=width,height "$file" | head -1)
  if [ -n "$stream" ]; then
    IFS=, read -r width height <<<"$stream"
    matrix=$(matrix_of "$file" "$height")
    case $(stream_entry "$file" color_range) in tv) range=tv ;; pc) range=pc ;; esac
    thumb_frame=$(first_lit_frame "$file")
    # As displayed, the width stretched by the pixel aspect ratio: the height
    # times the display aspect ratio.
    local aspect
    aspect=$(stream_entry "$file" display_aspect_ratio)
    if [[ $aspect =~ ^([1-9][0-9]*):([1-9][0-9]*)$ ]]; then
      width=$(awk -v h="$height" -v n="${BASH_REMATCH[1]}" -v d="${BASH_REMATCH[2]}" 'BEGIN { printf "%d", h * n / d + 0.5 }')
    fi
    rotation=$("${probe[@]}" -select_streams v:0 -show_entries stream_side_data=rotation "$file" | grep -Eo -- '-?[0-9]+' | head -1 || true)
    rotation=${rotation:-0}
    # Each picture's time and how long it stands, as decoded.
    local frames
    frames=$(ffprobe -v error -of compact=p=1:nk=1 -select_streams v:0 \
      -show_entries frame=best_effort_timestamp_time,pkt_duration_time "$file" | sed -n "s/^frame|//p" | tr "|" ,)
    # A picture without a time stands right after the one before it.
    local timed
    timed=$(awk -F, -v s="$start" '{ d = ($2 == "N/A" ? 0 : $2); t = ($1 == "N/A" ? last + lastd : $1 - s); print t "," d; last = t; lastd = d }' <<<"$frames")
    times=$(awk -F, '{ printf "%.6f ", $1 }' <<<"$timed")
    video_end=$(awk -F, '{ e = $1 + $2; if (e > m) m = e } END { printf "%.6f", m }' <<<"$timed")
  fi
  local packets
  packets=$(ffprobe -v error -of compact=p=1:nk=1 -select_streams a -show_entries packet=pts_time,duration_time "$file" |
    sed -n "s/^packet|//p" | tr "|" ,)
  audio_end=$(awk -F, -v s="$start" '$1 != "N/A" { d = ($2 == "N/A" ? 0 : $2); e = $1 + d - s; if (e > m) m = e } END { printf "%.6f", m + 0 }' <<<"$packets")
  # As displayed: a quarter turn swaps the sides.
  local shown_w=$width shown_h=$height
  if [ $((rotation % 180)) -ne 0 ]; then shown_w=$height shown_h=$width; fi
  {
    echo "width $shown_w"
    echo "height $shown_h"
    echo "rotation $rotation"
    echo "grey $grey"
    echo "matrix $matrix"
    echo "range $range"
    echo "thumb_frame $thumb_frame"
    echo "video_end $video_end"
    echo "audio_end $audio_end"
    awk -v v="$video_end" -v a="$audio_end" 'BEGIN { printf "length %.6f\n", (v > a ? v : a) }'
    echo "frames $(wc -w <<<"$times")"
    echo "frame_times $times"
    # The letterbox rectangle inside 160 x 120, at least one pixel each way.
    awk -v w="$shown_w" -v h="$shown_h" 'BEGIN {
      if (w <= 0 || h <= 0) { print "fit 0 0 0 0"; exit }
      r = w / h
      if (r > 1.0) { fh = int(160 / r); fw = 160; if (fh > 120) { fh = 120; fw = int(r * 120) } }
      else { fw = int(r * 120); fh = 120; if (fw > 160) { fw = 160; fh = int(160 / r) } }
      if (fw < 1) fw = 1
      if (fh < 1) fh = 1
      l = int((160 - fw) / 2); t = int((120 - fh) / 2)
      printf "fit %d %d %d %d\n", l, t, l + fw, t + fh }'
  } >"$file.facts.tmp"
  mv -f "$file.facts.tmp" "$file.facts"
}

# fact FILE KEY: the value of one line of FILE.facts.
fact() { awk -v k="$2" '$1 == k { print $2 }' "$1.facts"; }

# bgr FILE FRAME WIDTH HEIGHT: ffmpeg's BGR24 picture of frame FRAME (as
# decoded, turned as displayed) at WIDTH x HEIGHT, read with the stream's
# matrix and range.
bgr() {
  echo "select=eq(n\,$2),scale=$3:$4:flags=bicubic:in_color_matrix=$(fact "$1" matrix):in_range=$(fact "$1" range),format=bgr24"
}

# reference FILE: ffmpeg's letterboxed thumbnail of the thumbnail's frame,
# and its picture of the first frame as the engine first hands it over.
reference() {
  local file=$1 l t r b
  read -r _ l t r b < <(grep '^fit ' "$file.facts")
  [ $((r - l)) -gt 0 ] || return 0
  "${ff[@]}" -i "$file" -map 0:v:0 -frames:v 1 \
    -vf "$(bgr "$file" "$(fact "$file" thumb_frame)" $((r - l)) $((b - t))),pad=160:120:$l:$t:black" \
    -f rawvideo "$file.thumb.tmp" && mv -f "$file.thumb.tmp" "$file.thumb" || return 1
  local w h
  w=$(fact "$file" width) h=$(fact "$file" height)
  w=$((w / 16 * 16)); [ "$w" -ge 16 ] || w=16
  "${ff[@]}" -i "$file" -map 0:v:0 -frames:v 1 -vf "$(bgr "$file" 0 $w "$h")" \
    -f rawvideo "$file.picture.tmp" && mv -f "$file.picture.tmp" "$file.picture"
}

# make_row NAME ARGS...: the medium, its facts and its reference, each made
# unless it is there for the same recipe.
make_row() {
  local name=$1; shift
  local file="$out/$name" recipe
  recipe=$(printf '%s\n' "$@" "$(declare -f pic facts stream_entry matrix_of first_lit_frame reference fact bgr)" |
    md5sum | cut -d' ' -f1)
  if [ ! -s "$file" ] || [ "$(cat "$file.recipe" 2>/dev/null)" != "$recipe" ]; then
    rm -f "$file" "$file.facts" "$file.thumb" "$file.picture" "$file.sound"
    tmp="$out/.tmp.$$.$name"
    if [[ $1 == @* ]]; then
      local function=${1#@}; shift
      "$function" "$@" || { rm -f "$tmp"*; echo "failed to make $name" >&2; return 1; }
    else
      "${ff[@]}" "$@" "$tmp" || { rm -f "$tmp"; echo "failed to make $name" >&2; return 1; }
    fi
    [ ! -e "$tmp.sound" ] || mv -f "$tmp.sound" "$file.sound"
    mv -f "$tmp" "$file"
    echo "$recipe" >"$file.recipe"
  fi
  local grey=0
  [[ " $* " == *" gray "* ]] && grey=1
  [ -s "$file.facts" ] || { facts "$file" $grey && stated_sound "$file"; } ||
    { echo "failed to measure $name" >&2; return 1; }
  [ -s "$file.thumb" ] && [ -s "$file.picture" ] || reference "$file" ||
    { echo "failed to make the references of $name" >&2; return 1; }
}

index=()
row() {  # row NAME KIND WAITS LIMIT ARGS...
  local name=$1 kind=$2 waits=$3 limit=$4; shift 4
  index+=("$name $kind $waits $limit")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  make_row "$name" "$@" &
}

# shellcheck source=rows.sh
source "$here/rows.sh"
failed=0
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
wait || failed=1
# Every medium must be there, whichever job failed.
for entry in "${index[@]}"; do
  name=${entry%% *}
  [ -s "$out/$name.facts" ] || { echo "missing $name" >&2; failed=1; }
done
[ $failed -eq 0 ] || exit 1
printf '%s\n' "${index[@]}" >"$out/matrix.index.tmp"
mv -f "$out/matrix.index.tmp" "$out/matrix.index"
echo "media matrix ready in $out (${#index[@]} rows)"
