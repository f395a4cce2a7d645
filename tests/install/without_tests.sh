#!/usr/bin/env bash
# without_tests.sh SOURCE CXX README SCRATCH: the README's short build, run
# as a host developer runs it at the top of the tree, builds and installs
# the library and the programs, and makes no test target or test. SCRATCH
# keeps the tree between runs, so a later run builds only what changed.
set -uo pipefail
source=$1 cxx=$2 readme=$3
scratch=$(mkdir -p "$4" && cd "$4" && pwd)
snippets=$(cd "$(dirname "$0")/../readme" && pwd)/snippets.sh
log=$scratch/log
fail() { echo "$*" >&2; cat "$log" >&2 2>/dev/null; exit 1; }

# The developer's tree, without its own build trees.
mkdir -p "$scratch/tree"
for entry in "$source"/*; do
  [ "${entry##*/}" = build ] || ln -sfn "$entry" "$scratch/tree/${entry##*/}"
done
rm -rf "$scratch/blocks" "$scratch/home"
bash "$snippets" "$readme" sh "$scratch/blocks" >/dev/null
block=$(grep -l -e '-DBUILD_TESTING=OFF' "$scratch"/blocks/*.sh | head -n 1)
[ -n "$block" ] || fail "the README shows no build with -DBUILD_TESTING=OFF"
(cd "$scratch/tree" && HOME=$scratch/home CXX=$cxx bash -e "$block") >"$log" 2>&1 ||
  fail "the README's short build failed:$(printf '\n'; cat "$block")"

build=$scratch/tree/build/host
cmake --build "$build" --target help >"$scratch/targets" 2>&1 || fail "no target list in $build"
grep -q "Torvane_MediaGraph" "$scratch/targets" || fail "the library is not a target"
grep -q "mgplay" "$scratch/targets" || fail "the player is not a target"
! grep -qE '\.\.\. (test_|lipsync)' "$scratch/targets" ||
  fail "test targets were made: $(grep -E '\.\.\. (test_|lipsync)' "$scratch/targets" | head -3)"
[ ! -e "$build/CTestTestfile.cmake" ] || fail "tests were registered"
for f in libTorvane_MediaGraph.so mgplay mgthumb torvane_media_graph.h; do
  [ -n "$(find "$scratch/home" -name "$f")" ] || fail "the short build did not install $f"
done
