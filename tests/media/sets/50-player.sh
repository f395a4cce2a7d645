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
# Long enough to click, seek and skip in while it plays: the same halves.
media player_red_green_320x240_10s.mp4 -f lavfi \
  -i "color=c=0xD02020:s=320x120:r=25:d=10[top];color=c=0x20B040:s=320x120:r=25:d=10[bottom];[top][bottom]vstack" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest -fflags +bitexact
# A song with its cover, a blue square stored as an attached picture.
media player_cover_3s.mp3 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -f lavfi -i "color=c=0x3060C0:s=320x320:d=1" -map 0:a -map 1:v -frames:v 1 \
  -c:a libmp3lame -c:v png -disposition:v attached_pic -id3v2_version 3 -fflags +bitexact
# The same halves in pixels twice as wide as they are high: displayed at
# 320 x 240, stored at 160 x 240.
media player_red_green_wide_pixels_3s.mp4 -f lavfi \
  -i "color=c=0xD02020:s=160x120:r=25:d=3[top];color=c=0x20B040:s=160x120:r=25:d=3[bottom];[top][bottom]vstack,setsar=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -fflags +bitexact
# Blue for 5 s, then yellow for 5 s, with sound, a key frame each second:
# the colour on screen tells which half a seek showed.
media player_blue_yellow_10s.mp4 -f lavfi \
  -i "color=c=0x2040C0:s=320x240:r=25:d=5[first];color=c=0xE0C020:s=320x240:r=25:d=5[second];[first][second]concat=n=2:v=1:a=0" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest -fflags +bitexact
