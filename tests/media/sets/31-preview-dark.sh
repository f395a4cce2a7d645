# Media for the thumbnails of videos that open on black: the seconds clip of
# 30-preview.sh, black up to a given second.
dark_seconds() {  # dark_seconds DURATION BLACK_UNTIL
  local lit="lt(T,$2)"
  echo "color=c=black:s=160x120:r=2:d=$1,format=gbrp,geq=r='if($lit,0,20+40*mod(floor(T),6))':g='if($lit,0,20+40*mod(floor(floor(T)/6),6))':b='if($lit,0,20+40*floor(floor(T)/36))'"
}
media preview_dark_2s_of_5s.mp4 -f lavfi -i "$(dark_seconds 5 2)" "${seconds_codec[@]}"
media preview_dark_12s_of_15s.mp4 -f lavfi -i "$(dark_seconds 15 12)" "${seconds_codec[@]}"
media preview_dark_all_3s.mp4 -f lavfi -i "$(dark_seconds 3 3)" "${seconds_codec[@]}"
# Longer than a minute: the thumbnail starts from 10 s, which is still black.
media preview_dark_14s_of_70s.mp4 -f lavfi -i "$(dark_seconds 70 14)" "${seconds_codec[@]}"
# Dark but not flat: a white title on black, then the seconds from 1 s on.
media preview_dark_title.mp4 -f lavfi \
  -i "$(dark_seconds 3 1),drawbox=x=8:y=8:w=40:h=20:color=white:t=fill:enable='lt(t,1)'" "${seconds_codec[@]}"
