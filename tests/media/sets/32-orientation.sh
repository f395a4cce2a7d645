# Media whose container turns or mirrors the picture for display, each with a
# reference in which ffmpeg's own filters have done the same to the pixels.

# Four quadrants of four colours: every turn and mirror puts them elsewhere.
quadrants="color=c=red:s=160x120:r=5:d=0.4[a];color=c=0x00FF00:s=160x120:r=5:d=0.4[b];\
color=c=blue:s=160x120:r=5:d=0.4[c];color=c=yellow:s=160x120:r=5:d=0.4[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack"
# Chroma sited in the middle of its luma samples: ffmpeg's filters mirror the
# chroma planes as they stand, which keeps that siting, where chroma sited on
# the left would move to the right, a pixel off at every vertical edge.
orientation_codec=(-c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -chroma_sample_location center)
media orient_320x240.mp4 -f lavfi -i "$quadrants" "${orientation_codec[@]}"

# ffmpeg sets the rotation only when it copies the stream.
for angle in 90 180 270; do
  media "orient_rotate_$angle.mp4" -i "$out/orient_320x240.mp4" -c copy -metadata:s:v:0 rotate=$angle
done

# Mirrors ffmpeg cannot ask for: the track header's matrix written over the
# identity of a copy.
with_matrix() {  # with_matrix A B C D X Y: 16.16 fixed-point terms, 8 hex digits each
  cp "$out/orient_320x240.mp4" "$tmp" || return 1
  local at
  at=$(grep -obUaP 'tkhd' "$tmp" | head -1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  # Version 0: after the type come version and flags, two times, the track,
  # four reserved bytes, the duration, eight reserved bytes, layer, group,
  # volume and two reserved bytes; then a b u c d v x y w, u and v zero.
  local word bytes=""
  for word in "$1" "$2" 00000000 "$3" "$4" 00000000 "$5" "$6"; do
    bytes+=$(printf '\\x%s\\x%s\\x%s\\x%s' "${word:0:2}" "${word:2:2}" "${word:4:2}" "${word:6:2}")
  done
  printf "$bytes" | dd of="$tmp" bs=1 seek=$((at + 44)) conv=notrunc status=none
}
made orient_mirror.mp4 with_matrix ffff0000 00000000 00000000 00010000 01400000 00000000
made orient_transpose.mp4 with_matrix 00000000 00010000 00010000 00000000 00000000 00000000

reference() {  # reference NAME FILTER
  media "$1" -i "$out/orient_320x240.mp4" -vf "$2" "${orientation_codec[@]}"
}
reference orient_ref_rotate_90.mp4 transpose=cclock
reference orient_ref_rotate_180.mp4 hflip,vflip
reference orient_ref_rotate_270.mp4 transpose=clock
reference orient_ref_mirror.mp4 hflip
reference orient_ref_transpose.mp4 transpose=cclock_flip
