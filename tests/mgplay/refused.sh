#!/usr/bin/env bash
# refused.sh PLAYER CODE SENTENCE ARGS...: the player exits with CODE and says
# SENTENCE on stderr.
set -uo pipefail
player=$1 code=$2 sentence=$3
shift 3
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$player" "$@" >/dev/null 2>"$err"
rc=$?
if [ "$rc" -ne "$code" ] || ! grep -qF -- "$sentence" "$err"; then
  echo "expected exit $code and \"$sentence\"; got exit $rc and:" >&2
  cat "$err" >&2
  exit 1
fi
