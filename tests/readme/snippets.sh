#!/usr/bin/env bash
# snippets.sh MARKDOWN LANG OUTDIR: writes each ```LANG block of MARKDOWN to
# OUTDIR/1.LANG, OUTDIR/2.LANG, ... and prints how many it wrote.
set -euo pipefail
markdown=$1 lang=$2 out=$3
mkdir -p "$out"
awk -v lang="$lang" -v out="$out" '
  $0 == "```" lang { n++; file = out "/" n "." lang; printf "" > file; inside = 1; next }
  inside && $0 == "```" { inside = 0; close(file); next }
  inside { print > file }
  END { print n + 0 }
' "$markdown"
