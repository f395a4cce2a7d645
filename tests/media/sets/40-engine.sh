# Media for the playback engine's tests. Short and small, so that playing
# them to the end keeps the suite quick.

# Video only, H.264 with B-frames (the encoder's default preset), 25 fps,
# 2 s of one colour whose last three pictures have another, so that the end
# of the stream can be recognised on screen.
media engine_bframes_160x120_2s.mp4 -f lavfi \
  -i "color=c=0x3060C0:s=160x120:r=25:d=1.88[a];color=c=0xC06030:s=160x120:r=25:d=0.12[b];[a][b]concat=n=2:v=1:a=0" \
  -c:v libx264 -pix_fmt yuv420p -fflags +bitexact
# Video and sound, 2 s.
media engine_av_160x120_2s.mp4 -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest -fflags +bitexact
# Video and sound, 3 s, the index ahead of the packets (as made for
# streaming), so that bytes part way in hold packets only.
media engine_av_indexfirst_160x120_3s.mp4 -f lavfi -i "testsrc2=size=160x120:rate=25:duration=3" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest -movflags +faststart -fflags +bitexact
# A video stream that starts at 1.4 s, with a key picture every second.
media engine_offset_64x48_15s.mkv -f lavfi -i "testsrc2=size=64x48:rate=25:duration=15" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -output_ts_offset 1.4 -fflags +bitexact
# A video stream that starts nine million million seconds in, as far as
# ffmpeg writes: its whole seconds in microseconds overflow 64 bits.
media engine_far_start_64x48_2s.mkv -f lavfi -i "testsrc2=size=64x48:rate=25:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -output_ts_offset 9000000000000 -fflags +bitexact
# 16-bit stereo PCM, 1.5 s, no sample of which is 0, so the played sound can
# be told from silence sample by sample.
media engine_tone_s16_1500ms.wav -f lavfi \
  -i "aevalsrc=0.4+0.3*sin(2*PI*440*t)|0.4+0.3*sin(2*PI*660*t):s=44100:d=1.5" \
  -c:a pcm_s16le -map_metadata -1 -fflags +bitexact
# Sound with a one-picture video stream, as cover art is stored.
media engine_cover_2s.mp4 -f lavfi -i "color=c=0x3060C0:s=64x48:r=25:d=0.04" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -map 0:v -map 1:a -c:v libx264 -pix_fmt yuv420p -c:a aac -fflags +bitexact
# Bytes that no container format recognises.
make_not_media() {
  local i
  for i in $(seq 1 3000); do echo "line $i of a text that is no media file"; done > "$tmp"
}
made engine_not_media.txt make_not_media
