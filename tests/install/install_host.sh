#!/usr/bin/env bash
# install_host.sh BUILD_DIR README CXX CXXFLAGS LDFLAGS CLIP "PROGRAMS"
set -euo pipefail
build=$1 readme=$2 cxx=$3 cxxflags=$4 ldflags=$5 clip=$6
read -r -a programs <<<"${7//;/ }"
snippets=$(cd "$(dirname "$0")/../readme" && pwd)/snippets.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for f in "${programs[@]/#/bin/}"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# The headers are those a host reaches from torvane_media_graph.h or the C
# entry's header, and no others: the library's own headers stay out of the
# installed tree.
headers=$prefix/include/Torvane_MediaGraph
reached=() pending=(torvane_media_graph.h torvane_media_graph_c.h)
while [ ${#pending[@]} -gt 0 ]; do
  h=${pending[0]}
  pending=("${pending[@]:1}")
  [[ " ${reached[*]} " == *" $h "* ]] && continue
  [ -f "$headers/$h" ] || fail "not installed: include/Torvane_MediaGraph/$h"
  reached+=("$h")
  while read -r included; do pending+=("$included"); done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$headers/$h")
done
installed=$(cd "$headers" && ls | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "${reached[@]}" | sort | tr '\n' ' ')
[ "$installed" = "$wanted" ] ||
  fail "installed headers: $installed; a host reaches only: $wanted"
library=$(find "$prefix" -name libTorvane_MediaGraph.so) pc=$(find "$prefix" -name Torvane_MediaGraph.pc)
[ -n "$library" ] && [ -n "$pc" ] || fail "library or pkg-config file missing from the installed tree"
c_pc=$(find "$prefix" -name Torvane_MediaGraph_C.pc) module=$(find "$prefix" -name torvane_mediagraph.py)
[ -f "$prefix/include/Torvane_MediaGraph/torvane_media_graph_c.h" ] && [ -n "$c_pc" ] && [ -n "$module" ] ||
  fail "the C entry's header, its pkg-config file or the Python module missing from the installed tree"

# The README's CMake project and its first C++ block, the minimal host.
mkdir -p "$work/host"
[ "$(bash "$snippets" "$readme" cmake "$work/blocks")" -ge 1 ] || fail "the README shows no CMake project"
bash "$snippets" "$readme" cpp "$work/blocks" >/dev/null
cp "$work/blocks/1.cmake" "$work/host/CMakeLists.txt"
cp "$work/blocks/1.cpp" "$work/host/myhost.cpp"
cmake -S "$work/host" -B "$work/host/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/host.log" 2>&1 &&
  cmake --build "$work/host/build" >>"$work/host.log" 2>&1 ||
  { cat "$work/host.log" >&2; fail "the README's host does not build with find_package"; }
"$work/host/build/myhost" "$clip" >/dev/null || fail "the host built with find_package failed on $clip"

read -r -a flag_list <<<"$cxxflags $ldflags"
PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs Torvane_MediaGraph >"$work/pc.flags" ||
  fail "pkg-config does not know Torvane_MediaGraph"
read -r -a pc_flags <"$work/pc.flags"
"$cxx" "${flag_list[@]}" -std=c++17 "$work/host/myhost.cpp" "${pc_flags[@]}" -o "$work/myhost-pc" ||
  fail "the README's host does not build with pkg-config"
# A missing file: the host must load the installed library to say so.
if LD_LIBRARY_PATH=$(dirname "$library") "$work/myhost-pc" "$work/no_such_clip.mp4" >/dev/null; then
  fail "the host built with pkg-config played a missing file"
fi

# The README's C host built with the C entry's pkg-config file, and its
# Python host, each finding the installed libraries by itself.
bash "$snippets" "$readme" c "$work/blocks" >/dev/null
PKG_CONFIG_PATH=$(dirname "$c_pc") pkg-config --cflags --libs Torvane_MediaGraph_C >"$work/c_pc.flags" ||
  fail "pkg-config does not know Torvane_MediaGraph_C"
read -r -a c_pc_flags <"$work/c_pc.flags"
cc "${flag_list[@]}" "$work/blocks/1.c" "${c_pc_flags[@]}" -Wl,-rpath,"$(dirname "$library")" -o "$work/cplay" ||
  fail "the README's C host does not build with pkg-config"
"$work/cplay" "$clip" >/dev/null || fail "the README's C host failed on $clip"
if [[ "$cxxflags" != *-fsanitize* ]]; then
  bash "$snippets" "$readme" python "$work/blocks" >/dev/null
  env -u TORVANE_MEDIAGRAPH_C_LIBRARY PYTHONPATH="$(dirname "$module")" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 "$work/blocks/1.python" "$clip" >/dev/null ||
    fail "the README's Python host failed on $clip with the installed module"
fi

# The installed player finds the installed library by itself.
[ -x "$prefix/bin/mgplay" ] || exit 0
# Captured first: grep -q closing the pipe early would fail ldd under pipefail.
loaded=$(ldd "$prefix/bin/mgplay")
grep -q "=> $prefix/.*libTorvane_MediaGraph" <<<"$loaded" ||
  fail "the installed mgplay does not load the installed library: $(grep Torvane <<<"$loaded")"
out=$("$prefix/bin/mgplay" --headless "$work/no_such_clip.mp4" 2>&1) && fail "the installed mgplay played a missing file"
grep -q "no such file" <<<"$out" || fail "the installed mgplay said: $out"
