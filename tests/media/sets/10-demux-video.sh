# Media for the demultiplexer and video decoder tests: one short clip per
# container and codec, odd cases, and a stream whose picture size changes.
small_video() {  # small_video SIZE SECONDS: a moving test picture at 25 fps
  echo "testsrc2=size=$1:rate=25:duration=$2"
}

media h264_320x240_1s.mp4 -f lavfi -i "$(small_video 320x240 1)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25
media vp9_320x240_1s.mkv -f lavfi -i "$(small_video 320x240 1)" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k
media mpeg2_352x288_1s.ts -f lavfi -i "$(small_video 352x288 1)" -c:v mpeg2video -q:v 5
media mjpeg_320x240_1s.avi -f lavfi -i "$(small_video 320x240 1)" -c:v mjpeg -q:v 5 -pix_fmt yuvj420p
media h264_160x120_short.mp4 -f lavfi -i "$(small_video 160x120 0.4)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
media h264_160x120_raw.h264 -f lavfi -i "$(small_video 160x120 0.4)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264
# Top half red, bottom half blue: colours and row order can be checked.
two_colours="color=c=0xFF0000:s=64x32:r=25:d=0.2[top];color=c=0x0000FF:s=64x32:r=25:d=0.2[bottom];[top][bottom]vstack"
media two_colours_64x64.png -f lavfi -i "$two_colours" -frames:v 1
media two_colours_64x64.mp4 -f lavfi -i "$two_colours" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -qp 0

# Two encodes of different picture sizes, one after the other in one stream.
make_size_change() {
  local parts="$out/.parts.$$"
  mkdir -p "$parts"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$(small_video 160x120 0.4)" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mpegts "$parts/a.ts" &&
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$(small_video 320x240 0.4)" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -output_ts_offset 0.4 -f mpegts "$parts/b.ts" &&
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "concat:$parts/a.ts|$parts/b.ts" -c copy -f mpegts "$tmp"
  local result=$?
  rm -rf "$parts"
  return $result
}
made h264_size_change.ts make_size_change

# 150 frames at the NTSC rate, small enough to queue many of them.
media h264_64x48_ntsc_5s.mp4 -f lavfi -i "testsrc2=size=64x48:rate=30000/1001:duration=5" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p
# Narrower than the 16-pixel output step: nothing can be converted.
media h264_8x8.mp4 -f lavfi -i "color=c=green:s=8x8:r=25:d=0.2" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
# Each picture shows its frame number in binary, bit b white or black in the
# eight-pixel column b; 25 fps, key frames every 10 s or every second.
frame_number_video() {
  echo "color=black:s=64x48:r=25:d=12,format=gray,geq=lum='255*mod(floor(N/pow(2\,floor(X/8)))\,2)'"
}
media h264_frame_numbers_gop10s.mp4 -f lavfi -i "$(frame_number_video)" -c:v libx264 -pix_fmt yuv420p \
  -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 -qp 10
media h264_frame_numbers_gop1s.mp4 -f lavfi -i "$(frame_number_video)" -c:v libx264 -pix_fmt yuv420p \
  -g 25 -keyint_min 25 -sc_threshold 0 -bf 2 -qp 10
# The same in containers without an index: a transport stream (one key
# frame at the start, as above) and a program stream of MPEG-2 with a key
# frame every 12 pictures, several pictures to a packet, most without a time.
media h264_frame_numbers_gop10s.ts -f lavfi -i "$(frame_number_video)" -c:v libx264 -pix_fmt yuv420p \
  -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 -qp 10 -f mpegts
media mpeg2_frame_numbers_gop12.mpg -f lavfi -i "$(frame_number_video)" -c:v mpeg2video -pix_fmt yuv420p \
  -g 12 -sc_threshold 1000000000 -qscale:v 2 -f mpeg
# Large pictures: 3 MB each decoded, so the queue's byte bound comes before
# its four seconds.
media h264_1920x1080_2s.mp4 -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=2" -c:v libx264 \
  -preset ultrafast -pix_fmt yuv420p
# The same numbered pictures with 16-bit PCM sound in a MOV, 8 s: the sound
# makes the engine bound its picture queue to two seconds.
media h264_frame_numbers_pcm_8s.mov -f lavfi -i "$(frame_number_video | sed 's/d=12/d=8/')" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" -c:v libx264 -pix_fmt yuv420p -g 50 -bf 2 \
  -qp 10 -c:a pcm_s16le -shortest
