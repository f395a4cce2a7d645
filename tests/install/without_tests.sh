#!/usr/bin/env bash
# without_tests.sh SOURCE CXX: a tree configured with -DBUILD_TESTING=OFF
# builds the library and the programs, and has no test target or test.
set -uo pipefail
source=$1 cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; cat "$work/log" >&2 2>/dev/null; exit 1; }
cmake -S "$source" -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$cxx" >"$work/log" 2>&1 ||
  fail "configuring with -DBUILD_TESTING=OFF failed"
cmake --build "$work/build" --target help >"$work/targets" 2>&1 || fail "no target list"
grep -q "Torvane_MediaGraph" "$work/targets" || fail "the library is not a target"
grep -q "mgplay" "$work/targets" || fail "the player is not a target"
! grep -qE '\.\.\. test_' "$work/targets" || fail "test targets were made: $(grep -E '\.\.\. test_' "$work/targets" | head -3)"
[ ! -e "$work/build/CTestTestfile.cmake" ] || fail "tests were registered"
