#!/usr/bin/env bash
# Generates the test media into OUTDIR. Each sets/*.sh file lists media with
# `media NAME ffmpeg-arguments...`; a file that already exists is kept while
# its recipe is the same, and a new one appears only once complete, so an
# interrupted run leaves no half file and a changed recipe no stale one.
set -euo pipefail
out=${1:?usage: make_media.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# made NAME COMMAND...: for media that need more than one ffmpeg call; the
# command writes "$tmp", which becomes OUTDIR/NAME. Its recipe is the
# command line and, for a shell function, the function's body.
made() {
  local name=$1; shift
  local recipe
  recipe=$(printf '%s\n' "$@" "$(declare -f "$1" || true)" | md5sum | cut -d' ' -f1)
  [ -s "$out/$name" ] && [ "$(cat "$out/.recipe.$name" 2>/dev/null)" = "$recipe" ] && return 0
  rm -f "$out/$name"
  tmp="$out/.tmp.$$.$name"
  if ! "$@"; then rm -f "$tmp"; echo "failed to make $name" >&2; return 1; fi
  mv -f "$tmp" "$out/$name"
  echo "$recipe" >"$out/.recipe.$name"
}

# media NAME ARGS...: ffmpeg ARGS... OUTDIR/NAME
media() {
  local name=$1; shift
  made "$name" ffmpeg_to_tmp "$@"
}
ffmpeg_to_tmp() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$tmp"; }

for set in "$here"/sets/*.sh; do
  [ -e "$set" ] || continue
  # shellcheck source=/dev/null
  source "$set"
done
echo "test media ready in $out"
