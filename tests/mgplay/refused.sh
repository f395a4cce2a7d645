#!/usr/bin/env bash
# refused.sh PLAYER CODE SENTENCE ARGS...: the player exits with CODE and says
# SENTENCE on stderr. A wrong command line (CODE 2) gets that one line and a
# pointer to --help, not the whole usage.
set -uo pipefail
player=$1 code=$2 sentence=$3
shift 3
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$player" "$@" >/dev/null 2>"$err"
rc=$?
if [ "$code" -eq 2 ]; then
  [ "$(cat "$err")" = "mgplay: $sentence (try --help)" ]
else
  grep -qF -- "$sentence" "$err"
fi
said=$?
if [ "$rc" -ne "$code" ] || [ "$said" -ne 0 ]; then
  echo "expected exit $code and \"$sentence\"; got exit $rc and:" >&2
  cat "$err" >&2
  exit 1
fi
