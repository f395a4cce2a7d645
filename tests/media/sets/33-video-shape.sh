# Media for the decoder's colours and displayed shapes.

# One flat colour, red 200, green 60, blue 40, made into YUV with a given
# matrix and range and stating what the file says it is (nothing for "-").
flat_colour() {  # flat_colour NAME SIZE MATRIX RANGE STATED-SPACE CODEC-ARGS...
  local name=$1 size=$2 matrix=$3 range=$4 stated=$5; shift 5
  local tags=()
  [ "$stated" = - ] || tags+=(-colorspace "$stated")
  [ "$range" = pc ] && tags+=(-color_range pc)
  media "$name" -f lavfi -i "color=c=0xC83C28:s=$size:r=5:d=1,format=gbrp" \
    -vf "scale=out_color_matrix=$matrix:out_range=$range" "${tags[@]}" "$@"
}
lossless=(-c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p)
flat_colour colour_bt601_sd.mp4 64x48 bt601 tv - "${lossless[@]}"
flat_colour colour_bt709_sd.mp4 64x48 bt709 tv bt709 "${lossless[@]}"
flat_colour colour_bt709_hd.mp4 1280x720 bt709 tv - "${lossless[@]}"
flat_colour colour_bt2020.mp4 64x48 bt2020 tv bt2020nc "${lossless[@]}"
flat_colour colour_smpte240m.mp4 64x48 smpte240m tv smpte240m "${lossless[@]}"
flat_colour colour_fcc.mp4 64x48 fcc tv fcc "${lossless[@]}"
flat_colour colour_full_vp9.webm 64x48 bt601 pc - -c:v libvpx-vp9 -lossless 1 -pix_fmt yuv420p

# Pixels that are not square, and one that is also turned a quarter.
aspect_codec=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)
media aspect_64_45.mp4 -f lavfi -i "color=c=gray:s=720x576:r=5:d=1,setsar=64/45" "${aspect_codec[@]}"
media aspect_16_9.mpg -f lavfi -i "color=c=gray:s=720x576:r=5:d=1" -c:v mpeg2video -aspect 16:9 -f mpeg
media aspect_1_2.mkv -f lavfi -i "color=c=gray:s=640x360:r=5:d=1,setsar=1/2" "${aspect_codec[@]}"
media aspect_1_2_rotate_90.mp4 -i "$out/aspect_1_2.mkv" -c copy -metadata:s:v:0 rotate=90
# The quadrants of the orientation media in pixels that are not square:
# displayed 512 x 288 (16:11) and 640 x 360 (4:3).
media aspect_quadrants_16_11.mp4 -f lavfi -i "$quadrants,scale=352:288,setsar=16/11" "${orientation_codec[@]}"
media aspect_quadrants_4_3.mkv -f lavfi -i "$quadrants,scale=480:360,setsar=4/3" "${orientation_codec[@]}"
# A still picture as a folder of videos holds one: a poster beside them.
media picture_320x240.jpg -f lavfi -i "testsrc2=size=320x240:rate=1" -frames:v 1
