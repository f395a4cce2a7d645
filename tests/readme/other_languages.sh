#!/usr/bin/env bash
# other_languages.sh README CC FLAGS C_ENTRY_DIR C_ENTRY_LIBRARY PYTHON MODULE_DIR CLIP
# Every C block of the README builds as the README says (cc, warnings as
# errors) against the C header alone and links with the C entry library;
# every Python block runs with the module (PYTHON empty: not run, as under a
# sanitizer). Each plays the clip and must succeed without a word on
# standard error, and together they must have written its thumbnail.
set -euo pipefail
readme=$1 cc=$2 flags=$3 header_dir=$4 library=$5 python=$6 module_dir=$7 clip=$8
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a flag_list <<<"$flags"
fail() { echo "$*" >&2; exit 1; }

# run NAME COMMAND...: NAME must play the clip, quietly on standard error.
run() {
  local name=$1
  shift
  "$@" "$clip" "$work/thumb.bmp" >"$work/out" 2>"$work/err" ||
    { cat "$work/err" >&2; fail "$name of the README failed on $clip"; }
  [ ! -s "$work/err" ] || { cat "$work/err" >&2; fail "$name of the README wrote to standard error"; }
  grep -q "pictures" "$work/out" || fail "$name of the README said: $(cat "$work/out")"
}

# The header itself is strict C99, whatever the host's compiler settings.
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -x c "$header_dir/torvane_media_graph_c.h" ||
  fail "the C header is not plain C99"

c_count=$(bash "$here/snippets.sh" "$readme" c "$work")
[ "$c_count" -ge 1 ] || fail "the README shows no C block"
for ((i = 1; i <= c_count; i++)); do
  "$cc" "${flag_list[@]}" -Wall -Wextra -Werror -I "$header_dir" "$work/$i.c" "$library" \
    -Wl,-rpath,"$(dirname "$library")" -o "$work/c$i" ||
    { cat -n "$work/$i.c" >&2; fail "C block $i of the README does not build"; }
  run "C block $i" "$work/c$i"
done

py_count=$(bash "$here/snippets.sh" "$readme" python "$work")
[ "$py_count" -ge 1 ] || fail "the README shows no Python block"
if [ -n "$python" ]; then
  for ((i = 1; i <= py_count; i++)); do
    rm -f "$work/thumb.bmp"
    PYTHONPATH=$module_dir TORVANE_MEDIAGRAPH_C_LIBRARY=$library PYTHONDONTWRITEBYTECODE=1 \
      run "Python block $i" "$python" "$work/$i.python"
  done
fi
# A 160 x 120 24-bit BMP: "BM", then its size, 57654.
[ "$(head -c 2 "$work/thumb.bmp" 2>/dev/null)" = "BM" ] && [ "$(stat -c %s "$work/thumb.bmp")" -eq 57654 ] ||
  fail "no block wrote the clip's thumbnail"
