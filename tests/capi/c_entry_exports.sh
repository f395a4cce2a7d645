#!/usr/bin/env bash
# c_entry_exports.sh TOOL LIBRARY HEADER: the C entry library exports exactly
# the functions its header declares, by their plain names, and nothing else.
# TOOL is objdump for a DLL (cdecl: no leading underscore, no @ suffix as
# stdcall would have) and nm for a shared object.
set -euo pipefail
tool=$1 library=$2 header=$3
declared=$(grep -oE 'TMG_API [a-z0-9_]+ TMG_CALL [a-z_]+' "$header" | awk '{print $4}' | sort)
if [[ "$library" == *.dll ]]; then
  exported=$("$tool" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort)
else
  exported=$("$tool" -D --defined-only "$library" | awk '{print $3}' | sort)
fi
[ -n "$declared" ] || { echo "no function found in $header" >&2; exit 1; }
if [ "$declared" != "$exported" ]; then
  echo "the header declares and the library exports differ:" >&2
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  exit 1
fi
echo "$(wc -l <<<"$exported") exports, as declared"
