# Media for the player's tests: 3 s each, so playing to the end stays quick.

# Picture and sound: the top half red, the bottom half green, so a look at
# the screen tells a picture shown the right way round, in the right colours,
# from a black or flipped one.
media player_red_green_320x240_3s.mp4 -f lavfi \
  -i "color=c=0xD02020:s=320x120:r=25:d=3[top];color=c=0x20B040:s=320x120:r=25:d=3[bottom];[top][bottom]vstack" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest -fflags +bitexact
# Pictures without sound.
media player_video_only_3s.mp4 -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -fflags +bitexact
# Bytes without any header: seeded noise as raw samples.
media player_noise.bin -f lavfi -i "anoisesrc=seed=7:duration=1:sample_rate=32000" -f u8
