# Media for the thumbnail tests.

# Red top half, blue bottom half: where the picture lands and which way up.
halves() {  # halves WxH
  local w=${1%x*} h=${1#*x}
  echo "color=c=blue:s=$1:r=5:d=0.4,drawbox=x=0:y=0:w=$w:h=$((h / 2)):color=red:t=fill"
}
media preview_halves_854x480.mp4 -f lavfi -i "$(halves 854x480)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
media preview_halves_480x854.mp4 -f lavfi -i "$(halves 480x854)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p

# One colour per second, a key frame on every second, two frames a second:
# second s has red 20 + 40 (s mod 6), green 20 + 40 (s / 6 mod 6) and blue
# 20 + 40 (s / 36), so a picture tells which second it comes from.
seconds() {  # seconds DURATION
  echo "color=c=black:s=160x120:r=2:d=$1,format=gbrp,geq=r='20+40*mod(floor(T),6)':g='20+40*mod(floor(floor(T)/6),6)':b='20+40*floor(floor(T)/36)'"
}
seconds_codec=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 0 -x264-params keyint=2:min-keyint=2:scenecut=0)
media preview_seconds_60s.mp4 -f lavfi -i "$(seconds 60)" "${seconds_codec[@]}"
media preview_seconds_60.5s.mp4 -f lavfi -i "$(seconds 60.5)" "${seconds_codec[@]}"
# The same 60.5 s stream in a container whose movie header states no
# duration (its mvhd duration field zeroed); the track keeps its own.
make_no_movie_duration() {
  # Header first, so that the first "mvhd" in the file is the header's own.
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/preview_seconds_60.5s.mp4" -c copy \
    -movflags +faststart -f mp4 "$tmp" || return 1
  local at
  at=$(grep -obUaP 'mvhd' "$tmp" | head -1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  # type, version and flags, two times and the time scale come first
  printf '\0\0\0\0' | dd of="$tmp" bs=1 seek=$((at + 20)) conv=notrunc status=none
}
made preview_seconds_no_movie_duration.mp4 make_no_movie_duration
# Matroska states the length of the file only, none for its streams.
media preview_seconds_65s.mkv -f lavfi -i "$(seconds 65)" "${seconds_codec[@]}"
# The picture lasts 50 s and the sound 70 s: the file is longer than a
# minute, its video is not.
media preview_seconds_50s_sound_70s.mp4 -f lavfi -i "$(seconds 50)" \
  -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=70" -c:a aac -b:a 16k "${seconds_codec[@]}"

# A container that lists no stream at all.
media preview_no_streams.ffmeta -f lavfi -i "color=c=black:s=16x16:d=0.1" -f ffmetadata
# A single frame from an encoder set up for reordering: the decoder holds it
# back for frames that never come.
media preview_one_held_frame.mp4 -f lavfi -i "color=c=green:s=160x120:r=5:d=1" -frames:v 1 \
  -c:v libx264 -preset medium -bf 3 -b-pyramid normal -pix_fmt yuv420p
# Narrower at the fitted size than the decoder's 16-pixel step.
media preview_8x64.mp4 -f lavfi -i "color=c=green:s=8x64:r=5:d=0.4" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
# So wide, or so tall, that the fitted picture rounds to no row or column.
for size in 1024x2 4096x16 16x2048; do
  media "preview_$size.mp4" -f lavfi -i "color=c=green:s=$size:r=5:d=0.4" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
done
# Every stream and sample stated up front, but the input ends before the
# first sample.
make_no_samples() {
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/preview_halves_854x480.mp4" -c copy \
    -movflags +faststart -f mp4 "$tmp.whole" || return 1
  local at
  at=$(grep -obUaP 'mdat' "$tmp.whole" | head -1 | cut -d: -f1)
  [ -n "$at" ] || { rm -f "$tmp.whole"; return 1; }
  head -c $((at + 4)) "$tmp.whole" >"$tmp"
  rm -f "$tmp.whole"
}
made preview_no_samples.mp4 make_no_samples
# Sound first, then two video streams: the first (red over blue) starts
# later than the second (green), whose packets so come first.
media preview_two_videos.mkv -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" \
  -itsoffset 0.4 -f lavfi -i "$(halves 160x120)" -f lavfi -i "color=c=green:s=160x120:r=5:d=0.4" \
  -map 0:a -map 1:v -map 2:v -c:a pcm_s16le -c:v libx264 -preset ultrafast -pix_fmt yuv420p

# Sound from the start, the picture only later: 500 small audio packets a
# second come before the first video packet.
audio_then_video() {  # audio_then_video NAME VIDEO_DELAY_SECONDS
  media "$1" -f lavfi -i "sine=frequency=440:sample_rate=8000:samples_per_frame=16:duration=$(($2 + 1))" \
    -itsoffset "$2" -f lavfi -i "$(halves 160x120)" -map 0:a -map 1:v \
    -c:a pcm_s16le -c:v libx264 -preset ultrafast -pix_fmt yuv420p
}
audio_then_video preview_audio_then_video_1s.mkv 1
audio_then_video preview_audio_then_video_3s.mkv 3
