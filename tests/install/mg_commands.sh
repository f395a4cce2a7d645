#!/usr/bin/env bash
# mg_commands.sh ROOT [play]: ./mg without a command, with help, -h and
# --help lists every command, one line each, and exits 0; an unknown command
# is named, exit 2. With play, in a build tree that is up to date: ./mg play
# hands its arguments to mgplay untouched and prints nothing of the build.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; for f in "$work"/*; do echo "--- ${f##*/}:" >&2; cat "$f" >&2; done; exit 1; }
cd "$root"

for form in "" help -h --help; do
  ./mg $form >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] || fail "./mg $form: exit $rc, expected 0"
  for command in test play thumb bench fuzz setup help; do
    grep -qE "^  \./mg $command( |$)" "$work/out" || fail "./mg $form does not list $command"
  done
done
./mg frobnicate >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 2 ] || fail "./mg frobnicate: exit $rc, expected 2"
[ "$(head -n 1 "$work/err")" = "unknown command: frobnicate" ] || fail "the unknown command was not named first"

[ "${2:-}" = play ] || exit 0
# --volume without a value reaches mgplay, which refuses it; nothing may
# stand in for the missing value.
./mg play --volume >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 2 ] || fail "./mg play --volume: exit $rc, expected mgplay's 2"
[ "$(cat "$work/err")" = "mgplay: --volume wants a whole number from 0 to 100 (try --help)" ] ||
  fail "./mg play --volume did not reach mgplay first"
./mg play --help >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "./mg play --help: exit $rc"
grep -q "^usage: mgplay" "$work/out" || fail "./mg play --help did not show mgplay's usage"
[ ! -s "$work/err" ] || fail "./mg play printed something with nothing to build"
