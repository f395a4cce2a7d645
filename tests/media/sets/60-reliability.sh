# Small clips in many containers and codecs: the faulty-source grids, the
# damaged-file variants, the soak and the concurrency tests play them, and
# the fuzzers start from them (every medium of 256 KiB or less seeds them).
# Short and small, so that a grid over all of them stays cheap.
rel_video() { echo "testsrc2=size=${1}:rate=${2}:duration=${3}"; }
rel_tone() { echo "sine=frequency=${1}:sample_rate=${2}:duration=${3}"; }

media rel_h264_aac_160x120.mp4 -f lavfi -i "$(rel_video 160x120 25 2)" -f lavfi -i "$(rel_tone 660 44100 2)" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 10 -c:a aac -b:a 48k -shortest -fflags +bitexact
media rel_h264_aac_faststart.mp4 -f lavfi -i "$(rel_video 176x144 15 2)" -f lavfi -i "$(rel_tone 330 22050 2)" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 15 -c:a aac -b:a 32k -ac 1 -movflags +faststart -shortest -fflags +bitexact
media rel_mpeg4_mp3.avi -f lavfi -i "$(rel_video 160x120 25 2)" -f lavfi -i "$(rel_tone 440 44100 2)" \
  -c:v mpeg4 -q:v 8 -c:a libmp3lame -b:a 64k -shortest -fflags +bitexact
media rel_vp8_vorbis.webm -f lavfi -i "$(rel_video 160x96 24 2)" -f lavfi -i "$(rel_tone 550 48000 2)" \
  -c:v libvpx -b:v 200k -c:a libvorbis -ac 2 -shortest -fflags +bitexact
media rel_mpeg2_mp2.ts -f lavfi -i "$(rel_video 192x144 25 2)" -f lavfi -i "$(rel_tone 880 48000 2)" \
  -c:v mpeg2video -q:v 8 -c:a mp2 -b:a 64k -shortest -fflags +bitexact
media rel_mjpeg_pcm.mkv -f lavfi -i "$(rel_video 128x96 10 2)" -f lavfi -i "$(rel_tone 220 8000 2)" \
  -c:v mjpeg -q:v 10 -c:a pcm_s16le -ac 1 -shortest -fflags +bitexact
media rel_flv1_adpcm.flv -f lavfi -i "$(rel_video 160x120 20 2)" -f lavfi -i "$(rel_tone 770 22050 2)" \
  -c:v flv -q:v 8 -c:a adpcm_swf -ac 1 -shortest -fflags +bitexact
media rel_theora_opus.ogg -f lavfi -i "$(rel_video 160x120 25 2)" -f lavfi -i "$(rel_tone 990 48000 2)" \
  -c:v libtheora -q:v 4 -c:a libopus -b:a 32k -shortest -fflags +bitexact
media rel_vp9_only.mkv -f lavfi -i "$(rel_video 200x112 25 2)" -c:v libvpx-vp9 -b:v 150k -deadline realtime -fflags +bitexact
media rel_gif_anim.gif -f lavfi -i "$(rel_video 96x72 10 2)" -fflags +bitexact
media rel_tone_mono.mp3 -f lavfi -i "$(rel_tone 440 22050 2)" -c:a libmp3lame -b:a 32k -ac 1 -fflags +bitexact
media rel_tone_stereo.flac -f lavfi -i "$(rel_tone 523 16000 2)" -ac 2 -c:a flac -fflags +bitexact
# For the soak: a hundred pictures a second keep the engine's paused and
# stopped render steps (ten picture intervals) short, so a cycle costs little
# more than the engine's own turn.
media rel_soak_h264_100fps.mp4 -f lavfi -i "$(rel_video 64x48 100 1)" -f lavfi -i "$(rel_tone 440 22050 1)" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -b:a 32k -ac 1 -shortest -fflags +bitexact
media rel_soak_mpeg4_100fps.avi -f lavfi -i "$(rel_video 64x48 100 1)" -f lavfi -i "$(rel_tone 660 22050 1)" \
  -c:v mpeg4 -q:v 8 -c:a libmp3lame -b:a 32k -ac 1 -shortest -fflags +bitexact
media rel_soak_vp8_100fps.webm -f lavfi -i "$(rel_video 64x48 100 1)" -f lavfi -i "$(rel_tone 880 48000 1)" \
  -c:v libvpx -b:v 100k -c:a libvorbis -ac 1 -shortest -fflags +bitexact
# Without sound too: every open of media with sound restarts the sound
# output, which costs a good part of a cycle.
media rel_soak_h264_only_100fps.mp4 -f lavfi -i "$(rel_video 64x48 100 1)" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -fflags +bitexact
media rel_soak_mpeg4_only_100fps.avi -f lavfi -i "$(rel_video 64x48 100 1)" -c:v mpeg4 -q:v 8 -fflags +bitexact
media rel_soak_vp8_only_100fps.webm -f lavfi -i "$(rel_video 64x48 100 1)" -c:v libvpx -b:v 100k -fflags +bitexact
