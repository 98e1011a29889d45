#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest. Wine now and then fails to start a
# program at all (it exits at once and prints nothing); a test program always prints, so a
# silent failure is a launch that never happened, and it is tried once more.
here=$(dirname "$0")
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$here/wine-run.sh" "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 2 ]; then break; fi
  echo "wine-test-run: Wine did not start $1 (exit $rc, no output); trying once more" >&2
done
cat "$out"
cat "$err" >&2
exit "$rc"
