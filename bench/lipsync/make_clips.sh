#!/usr/bin/env bash
# Makes the lip-sync clips into OUTDIR (files already there are kept): a dark
# 320x240 picture that is white for the first three pictures of every whole
# second at 30 fps, and a 40 ms 1 kHz beep at half scale from every whole
# second on. "suite" makes 5-second ones, "short" 20-second ones, "all" the
# 20-second ones and a 60-second one.
#   make_clips.sh OUTDIR suite|short|all
set -euo pipefail
out=${1:?usage: make_clips.sh OUTDIR suite|short|all}
which=${2:-all}
mkdir -p "$out"

# clip NAME DURATION [ffmpeg output args...]
clip() {
  local name=$1 dur=$2; shift 2
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.tmp.$$.$name"
  echo "making $name" >&2
  if ! ffmpeg -nostdin -hide_banner -loglevel error -y \
      -f lavfi -i "color=c=black:s=320x240:r=30:d=$dur,format=yuv420p,geq=lum='if(lt(mod(N\,30)\,3)\,235\,16)':cb=128:cr=128" \
      -f lavfi -i "aevalsrc=exprs='if(lt(mod(t\,1)\,0.04)\,0.5*sin(2*PI*1000*t)\,0)':s=48000:d=$dur" \
      -fflags +bitexact -c:v libx264 -preset veryfast -g 30 "$@" "$tmp"; then
    rm -f "$tmp"; echo "failed to make $name" >&2; return 1
  fi
  mv -f "$tmp" "$out/$name"
}

# clips SECONDS: one clip of each kind of sound.
clips() {
  local d=$1
  clip "lipsync_aac_stereo_44100_${d}s.mp4" "$d" -c:a aac -ac 2 -ar 44100
  clip "lipsync_aac_mono_44100_${d}s.mp4" "$d" -c:a aac -ac 1 -ar 44100
  clip "lipsync_opus_48000_${d}s.mkv" "$d" -c:a libopus -ac 2 -ar 48000
  clip "lipsync_pcm_44100_${d}s.mov" "$d" -c:a pcm_s16le -ac 2 -ar 44100
}

case $which in
  suite) clips 5 ;;
  short) clips 20 ;;
  all)
    clips 20
    clip lipsync_aac_stereo_44100_60s.mp4 60 -c:a aac -ac 2 -ar 44100
    ;;
  *) echo "usage: make_clips.sh OUTDIR suite|short|all" >&2; exit 2 ;;
esac
