#!/usr/bin/env bash
# c_entry_exports.sh OBJDUMP DLL HEADER: the C entry DLL exports exactly the
# functions its header declares, by their plain names (cdecl: no leading
# underscore, no @ suffix as stdcall would have), and nothing else.
set -euo pipefail
objdump=$1 dll=$2 header=$3
declared=$(grep -oE 'TMG_API [a-z0-9_]+ TMG_CALL [a-z_]+' "$header" | awk '{print $4}' | sort)
exported=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort)
[ -n "$declared" ] || { echo "no function found in $header" >&2; exit 1; }
if [ "$declared" != "$exported" ]; then
  echo "the header declares and the DLL exports differ:" >&2
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  exit 1
fi
echo "$(wc -l <<<"$exported") exports, as declared"
