#!/usr/bin/env bash
# quillmate.exe --help and --version under Wine: exit 0 and their text on stdout, as the
# Linux window says them (a program started without a console would show a message box
# instead, which the time-out turns into a failure).
# Usage: windows_window_options.sh <quillmate.exe> <wine-run.sh>
set -uo pipefail
window=$1 wine=$2
failed=0
expect() {  # option, status wanted, first line wanted
  local output status first
  output=$(timeout 60 "$wine" "$window" "$1" 2>/dev/null)
  status=$?
  first=$(head -n 1 <<<"$output" | tr -d '\r')
  if [ "$status" -ne "$2" ] || [ "$first" != "$3" ]; then
    echo "FAIL: $1: exit $status, first line '$first' (wanted exit $2, '$3')"
    failed=1
  else
    echo "ok: $1: exit $status, '$first'"
  fi
}
expect --help 0 "usage: quillmate [--trace FILE] [--version] [--help]"
expect --version 0 "quillmate $3"
exit $failed
