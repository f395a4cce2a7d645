# Audio decoder, sound layer and renderer media: short tones, each format
# the output table distinguishes.
media audio_mono_44k.wav -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 1 -c:a pcm_s16le
media audio_stereo_48k.flac -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -ac 2 -c:a flac
media audio_stereo_8k.wav -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -ac 2 -c:a pcm_s16le
media audio_stereo_96k.wav -f lavfi -i "sine=frequency=440:sample_rate=96000:duration=1" -ac 2 -c:a pcm_s16le
# 5.1 with 440 Hz on front left only and 1000 Hz on front centre only.
media audio_51_48k.flac -f lavfi \
  -i "aevalsrc=exprs=0.25*sin(2*PI*440*t)|0|0.25*sin(2*PI*1000*t)|0|0|0:channel_layout=5.1:sample_rate=48000:duration=1" \
  -c:a flac
# Different content in each channel, so a swapped or shifted byte shows.
media audio_exact_s16.wav -f lavfi \
  -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1234*t+1):sample_rate=44100:duration=1" -c:a pcm_s16le
# Float planar decoders: a 1000 Hz tone at amplitude 1/8 (peak 4096).
media audio_tone_1k.m4a -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1" -ac 1 -c:a aac -b:a 128k
media audio_tone_1k.ogg -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1" -ac 1 -c:a libvorbis -q:a 6
# Opus skips its first 312 samples (its pre-skip), part of its first frame.
media audio_tone_1k_opus.mkv -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=1" -ac 1 -c:a libopus
# Longer than the four-second budget, small at 8 kHz mono.
media audio_mono_8k_5s.wav -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=5" -ac 1 -c:a pcm_s16le

# One MP3 stream that turns from mono to stereo after one second: as raw MP3
# (its duration is estimated) and in Matroska (no stream duration).
audio_mono_then_stereo() {
  local part
  for part in 1 2; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
      -i "sine=frequency=440:sample_rate=44100:duration=1" -ac "$part" -c:a libmp3lame -b:a 96k \
      -write_xing 0 -id3v2_version 0 -f mp3 "$tmp.$part" || return 1
  done
  cat "$tmp.1" "$tmp.2" > "$tmp.mp3" && rm -f "$tmp.1" "$tmp.2"
  if [ "$1" = mp3 ]; then mv "$tmp.mp3" "$tmp"; return; fi
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$tmp.mp3" -c copy -f matroska "$tmp" && rm -f "$tmp.mp3"
}
made audio_mono_then_stereo.mp3 audio_mono_then_stereo mp3
made audio_mono_then_stereo.mka audio_mono_then_stereo mka
# MPEG-TS starts its clock well above zero.
media audio_tone_mp2.ts -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -ac 2 -c:a mp2 -f mpegts
# Frames far longer than the four-second budget: 1024-sample packets at
# 100 Hz (10 s each), 65535-sample FLAC frames at 8 kHz (8 s each).
media audio_stereo_100hz.wav -f lavfi -i "sine=frequency=10:sample_rate=100:duration=25" -ac 2 -c:a pcm_s16le
media audio_mono_8k_long_frames.flac -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=20" -ac 1 \
  -c:a flac -frame_size 65535
# A rate below what sound outputs take.
media audio_mono_50hz.wav -f lavfi -i "sine=frequency=5:sample_rate=50:duration=40" -ac 1 -c:a pcm_s16le
# Six channels whose container names no positions; a tone on the first two.
media audio_6ch_no_layout.au -f lavfi \
  -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)|0|0|0|0:sample_rate=48000:duration=1" \
  -c:a pcm_s16be -f au
# A rate above what sound outputs take.
media audio_mono_384k.wav -f lavfi -i "sine=frequency=440:sample_rate=384000:duration=1" -ac 1 -c:a pcm_s16le
