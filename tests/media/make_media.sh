#!/usr/bin/env bash
# Generates the test media into OUTDIR. Each sets/*.sh file lists media with
# `media NAME ffmpeg-arguments...`; a file that already exists is kept, and a
# new one appears only once complete, so an interrupted run leaves no half file.
set -euo pipefail
out=${1:?usage: make_media.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# media NAME ARGS...: ffmpeg ARGS... OUTDIR/NAME
media() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.tmp.$$.$name"
  if ! ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$tmp"; then
    rm -f "$tmp"; echo "failed to make $name" >&2; return 1
  fi
  mv -f "$tmp" "$out/$name"
}

# made NAME COMMAND...: for media that need more than one ffmpeg call; the
# command writes "$tmp", which becomes OUTDIR/NAME.
made() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  tmp="$out/.tmp.$$.$name"
  if ! "$@"; then rm -f "$tmp"; echo "failed to make $name" >&2; return 1; fi
  mv -f "$tmp" "$out/$name"
}

for set in "$here"/sets/*.sh; do
  [ -e "$set" ] || continue
  # shellcheck source=/dev/null
  source "$set"
done
echo "test media ready in $out"
