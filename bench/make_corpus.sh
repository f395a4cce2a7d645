#!/usr/bin/env bash
# Generates the benchmark corpus into OUTDIR; files already there are kept.
# Every video carries a strip of 16 black or white 32 x 32 blocks in its top
# left corner, the picture's index in binary (lowest bit first), so a host
# can tell which picture it was handed and so the video clock at each one.
set -euo pipefail
out=${1:?usage: make_corpus.sh OUTDIR}
mkdir -p "$out"

# clip NAME LAVFI-VIDEO RATE DURATION [ffmpeg output args...]
# LAVFI-VIDEO is a lavfi source without rate and duration.
code="color=c=black:s=512x32:r=%s:d=%s,format=gray,geq=lum='if(mod(floor(N/pow(2,floor(X/32))),2),235,16)'"
clip() {
  local name=$1 src=$2 rate=$3 dur=$4; shift 4
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.tmp.$$.$name" strip
  # shellcheck disable=SC2059
  strip=$(printf "$code" "$rate" "$dur")
  echo "making $name" >&2
  if ! ffmpeg -nostdin -hide_banner -loglevel error -y \
      -f lavfi -i "$src:rate=$rate:duration=$dur[v];$strip[s];[v][s]overlay=0:0:shortest=1,format=yuv420p" \
      -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=$dur" \
      -fflags +bitexact "$@" "$tmp"; then
    rm -f "$tmp"; echo "failed to make $name" >&2; return 1
  fi
  mv -f "$tmp" "$out/$name"
}

# A key picture every second, so a seek to a whole second lands on it.
clip h264_aac_1920x1080_30fps_20s.mp4 "testsrc2=size=1920x1080" 30 20 \
  -c:v libx264 -preset veryfast -g 30 -c:a aac -ac 2 -shortest
# Key pictures ten seconds apart: a seek decodes up to ten seconds to reach
# the target's own picture.
clip h264_aac_1920x1080_30fps_20s_gop10s.mp4 "testsrc2=size=1920x1080" 30 20 \
  -c:v libx264 -preset veryfast -g 300 -keyint_min 300 -sc_threshold 0 -c:a aac -ac 2 -shortest
clip h264_aac_1280x720_25fps_90s.mp4 "testsrc2=size=1280x720" 25 90 \
  -c:v libx264 -preset veryfast -c:a aac -ac 2 -shortest
clip vp9_opus_854x480_25fps_20s.webm "testsrc2=size=854x480" 25 20 \
  -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M -c:a libopus -ac 2 -shortest
clip mpeg2_mp2_720x576_25fps_20s.ts "testsrc2=size=720x576" 25 20 \
  -c:v mpeg2video -b:v 4M -c:a mp2 -ac 2 -shortest
# Shot on its side: stored 854 x 480, shown 480 x 854 after a quarter turn
# (the turn is written on a copy: an encoding run drops it).
clip h264_aac_854x480_25fps_20s.mp4 "testsrc2=size=854x480" 25 20 \
  -c:v libx264 -preset veryfast -c:a aac -ac 2 -shortest
if [ ! -s "$out/h264_aac_854x480_25fps_20s_rotate90.mp4" ]; then
  echo "making h264_aac_854x480_25fps_20s_rotate90.mp4" >&2
  tmp="$out/.tmp.$$.rotate90.mp4"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/h264_aac_854x480_25fps_20s.mp4" -c copy \
    -metadata:s:v:0 rotate=90 -fflags +bitexact "$tmp"
  mv -f "$tmp" "$out/h264_aac_854x480_25fps_20s_rotate90.mp4"
fi
# What an engine costs at rest and while it plays an ordinary film rate.
clip h264_aac_854x480_24fps_30s.mp4 "testsrc2=size=854x480" 24 30 \
  -c:v libx264 -preset veryfast -c:a aac -ac 2 -shortest
clip h264_aac_3840x2160_30fps_4s.mp4 "testsrc2=size=3840x2160" 30 4 \
  -c:v libx264 -preset veryfast -g 30 -c:a aac -ac 2 -shortest
clip h264_aac_3840x2160_60fps_4s.mp4 "testsrc2=size=3840x2160" 60 4 \
  -c:v libx264 -preset veryfast -g 60 -c:a aac -ac 2 -shortest

if [ ! -s "$out/mp3_44100_stereo_30s.mp3" ]; then
  echo "making mp3_44100_stereo_30s.mp3" >&2
  tmp="$out/.tmp.$$.mp3"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "sine=frequency=440:beep_factor=4:sample_rate=44100:duration=30" -ac 2 \
    -c:a libmp3lame -b:a 192k -f mp3 -fflags +bitexact "$tmp"
  mv -f "$tmp" "$out/mp3_44100_stereo_30s.mp3"
fi

# A folder as mgthumb -j meets it: 1,000 small videos, copies of 20 clips
# of 2 s in two codecs and ten sizes.
if [ ! -s "$out/folder_1000/clip_0999.mp4" ]; then
  echo "making folder_1000" >&2
  tmp="$out/.tmp.$$.folder"
  mkdir -p "$tmp"
  sizes=(160x120 176x144 320x180 320x240 352x288 426x240 480x360 640x360 640x480 854x480)
  for i in "${!sizes[@]}"; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${sizes[$i]}:rate=25:duration=2" \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p -fflags +bitexact "$tmp/h264_$i.mp4"
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${sizes[$i]}:rate=25:duration=2" \
      -c:v mpeg4 -q:v 5 -fflags +bitexact "$tmp/mpeg4_$i.mp4"
  done
  sources=("$tmp"/*.mp4)
  mkdir -p "$tmp/folder"
  for n in $(seq 0 999); do
    cp "${sources[$((n % ${#sources[@]}))]}" "$tmp/folder/$(printf 'clip_%04d.mp4' "$n")"
  done
  rm -rf "$out/folder_1000"
  mv "$tmp/folder" "$out/folder_1000"
  rm -rf "$tmp"
fi

bash "$(dirname "$0")/lipsync/make_clips.sh" "$out" all
echo "$out"
