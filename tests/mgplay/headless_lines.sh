#!/usr/bin/env bash
# headless_lines.sh PLAYER MODE CODE PATTERN ARGS...: runs PLAYER --headless
# ARGS with its output not on a terminal, one progress line a second and a
# final line per file. Its lines, each ended by "~" and joined, must match
# the extended regular expression PATTERN. MODE end: the player ends by
# itself with exit CODE; MODE interrupt: once PATTERN matched, Ctrl-C's
# signal ends it, with exit CODE.
set -uo pipefail
player=$1 mode=$2 code=$3 pattern=$4
shift 4
out=$(mktemp) err=$(mktemp)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -f "$out" "$err"' EXIT
joined() { tr "\n" "~" <"$out"; }
fail() { echo "$*" >&2; echo "--- stdout:" >&2; cat "$out" >&2; echo "--- stderr:" >&2; cat "$err" >&2; exit 1; }

# Started in the background, where the shell leaves SIGINT ignored; the
# player sets its own handler.
"$player" --headless "$@" >"$out" 2>"$err" &
pid=$!
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  if [ "$mode" = interrupt ] && grep -qE -- "$pattern" <<<"$(joined)"; then
    kill -INT "$pid"
    break
  fi
  sleep 0.2
done
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still playing after 40 s"
wait "$pid"
rc=$?
pid=
[ "$rc" -eq "$code" ] || fail "exit $rc, expected $code"
grep -qE -- "$pattern" <<<"$(joined)" || fail "the lines do not match $pattern"
