#!/usr/bin/env bash
# Makes the thumbnail of every test medium with the Linux build and with the
# Windows build under Wine (mg_thumbs_dump of each), and wants the same
# result code for each file and the same bytes for each thumbnail made.
#   thumbs_match.sh LINUX_DUMP WINDOWS_BUILD_DIR MEDIA_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$1 build=$2 media=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows"
mapfile -t files < <(find "$media" -maxdepth 1 -type f ! -name '.*' | sort)
SDL_AUDIODRIVER=dummy "$linux" "$work/linux" "${files[@]}"
"$here/wine_run.sh" "$build/bin/mg_thumbs_dump.exe" "$work/windows" "${files[@]}"
# Wine's C runtime ends lines with CR LF.
tr -d '\r' <"$work/windows/results.txt" >"$work/windows/codes.txt"
failed=0
if ! diff "$work/linux/results.txt" "$work/windows/codes.txt"; then
  echo "FAILED: result codes differ (< Linux, > Windows)"; failed=1
fi
made=0 same=0
for bmp in "$work/linux"/*.bmp; do
  name=$(basename "$bmp")
  made=$((made + 1))
  if cmp -s "$bmp" "$work/windows/$name"; then
    same=$((same + 1))
  else
    echo "FAILED: $name differs"; failed=1
  fi
done
echo "$made thumbnails of ${#files[@]} files; $same byte-identical"
[ "$made" -gt 0 ] || { echo "FAILED: no thumbnail was made"; failed=1; }
exit $failed
