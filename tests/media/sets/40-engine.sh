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
# Fragmented as cameras and streaming downloads store it: each second's
# pictures, then its sound. 1080p, one colour so that it decodes quickly;
# a second of its pictures decoded is 78 MB.
media engine_fragments_1080p_3s.mp4 -f lavfi -i "color=c=0x3060C0:s=1920x1080:r=25:d=3" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest \
  -movflags frag_keyframe+empty_moov+default_base_moof -fflags +bitexact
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
# Files whose end is not where their stated durations put it, each 2 s of
# media unless said: video only at 5 fps (the last picture stands 0.2 s);
# 8 kHz mono PCM (one packet is long); video and sound whose streams start
# at 10 s; a VBR MP3 without a Xing header that starts quiet, so its length
# estimated from the first frame's rate is 0.23 s too long; a 1 x 1 video;
# a raw H.264 stream, which states no length at all; and 4 s of a 50 Hz
# WAV, a rate no sound output takes.
media engine_end_5fps_2s.mp4 -f lavfi -i "testsrc2=size=64x48:rate=5:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -fflags +bitexact
media engine_end_pcm_8k_mono_2s.wav -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" \
  -ac 1 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact
media engine_end_start_10s_2s.mp4 -f lavfi -i "testsrc2=size=64x48:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -output_ts_offset 10 -fflags +bitexact
media engine_end_vbr_no_xing_2s.mp3 -f lavfi \
  -i "aevalsrc='if(lt(t,0.5),0,0.5*random(0)-0.25)|if(lt(t,0.5),0,0.5*random(1)-0.25)':s=44100:d=2" \
  -c:a libmp3lame -q:a 2 -write_xing 0 -fflags +bitexact
media engine_end_raw_h264_2s.h264 -f lavfi -i "testsrc2=size=64x48:rate=25:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -fflags +bitexact -f h264
media engine_end_1x1_2s.mkv -f lavfi -i "color=c=0x3060C0:s=16x16:r=25:d=2,scale=1:1" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv444p -fflags +bitexact
# The rate and byte rate of the format chunk rewritten to 50 Hz.
make_wav_50hz() {
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=10:sample_rate=8000:duration=0.025" \
    -ac 1 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -f wav "$tmp" || return 1
  local at
  at=$(grep -obUaP 'fmt ' "$tmp" | head -1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  printf '\x32\x00\x00\x00\x64\x00\x00\x00' | dd of="$tmp" bs=1 seek=$((at + 12)) conv=notrunc status=none
}
made engine_end_wav_50hz_4s.wav make_wav_50hz
# Pictures with PCM sound whose rate field is rewritten to 0: the sound
# cannot be converted for any output, and the pictures play on their own.
make_sound_rate_0() {
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x48:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -c:a pcm_s16le -fflags +bitexact -f matroska "$tmp" || return 1
  local at
  # SamplingFrequency (0xB5), an 8-byte float of 44100.
  at=$(LC_ALL=C grep -obUaP '\xb5\x88\x40\xe5\x88\x80\x00\x00\x00\x00' "$tmp" | head -1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  printf '\0\0\0\0\0\0\0\0' | dd of="$tmp" bs=1 seek=$((at + 2)) conv=notrunc status=none
}
made engine_end_sound_rate_0_2s.mkv make_sound_rate_0
# 1 s of pictures at 25 fps and 2 s of sound: the video ends first.
media engine_video_shorter_1s_2s.mp4 -f lavfi -i "testsrc2=size=64x48:rate=25:duration=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -fflags +bitexact
# Streams that start late: the sound 1.5 s after the pictures, and the
# pictures 1.5 s after the sound, 3 s in all.
media engine_late_sound_64x48_3s.mkv -f lavfi -i "testsrc2=size=64x48:rate=25:duration=3" \
  -itsoffset 1.5 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1.5" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -fflags +bitexact
media engine_late_video_64x48_3s.mkv -itsoffset 1.5 -f lavfi -i "testsrc2=size=64x48:rate=25:duration=1.5" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -fflags +bitexact
# Half an hour at one picture a second, with B-frames (the decoder holds
# pictures back) and 8 kHz mono sound.
media engine_1fps_30min.mp4 -f lavfi -i "testsrc2=size=64x48:rate=1:duration=1800" \
  -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1800" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 10 -c:a aac -ac 1 -b:a 16k -fflags +bitexact
