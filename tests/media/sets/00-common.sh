# Media that several subsystems' tests share.
media h264_aac_640x480_3s.mp4 -f lavfi -i "testsrc2=size=640x480:rate=25:duration=3" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -shortest
media tone_440_stereo_3s.wav -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 -c:a pcm_s16le
media picture_320x240.png -f lavfi -i "testsrc2=size=320x240:rate=1" -frames:v 1
