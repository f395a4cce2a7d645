#!/usr/bin/env bash
# readme_snippets.sh README CXX FLAGS API_DIR LIBRARY CLIP
set -euo pipefail
readme=$1 cxx=$2 flags=$3 api=$4 library=$5 clip=$6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a flag_list <<<"$flags"

count=$(bash "$here/snippets.sh" "$readme" cpp "$work")
[ "$count" -ge 2 ] || { echo "expected the host and thumbnail examples, found $count C++ blocks" >&2; exit 1; }
for ((i = 1; i <= count; i++)); do
  snippet=$work/$i.cpp
  "$cxx" "${flag_list[@]}" -std=c++17 -Wall -Wextra -Werror -I "$api" "$snippet" "$library" \
    -Wl,-rpath,"$(dirname "$library")" -o "$work/$i" ||
    { echo "C++ block $i of the README does not build:" >&2; cat -n "$snippet" >&2; exit 1; }
  "$work/$i" "$clip" "$work/thumb.bmp" >/dev/null 2>"$work/$i.err" ||
    { echo "C++ block $i of the README failed on $clip" >&2; cat "$work/$i.err" >&2; exit 1; }
  # Standard error is the host's: the library writes nothing there unasked.
  [ ! -s "$work/$i.err" ] ||
    { echo "C++ block $i of the README wrote to standard error:" >&2; cat "$work/$i.err" >&2; exit 1; }
done
# A 160 x 120 24-bit BMP: "BM", then its size, 57654.
[ "$(head -c 2 "$work/thumb.bmp" 2>/dev/null)" = "BM" ] && [ "$(stat -c %s "$work/thumb.bmp")" -eq 57654 ] ||
  { echo "no block wrote the clip's thumbnail" >&2; exit 1; }
