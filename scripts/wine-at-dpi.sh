#!/usr/bin/env bash
# Runs a command with Wine set to a DPI, then puts the setting back. The DPI is the prefix's
# per-user LogPixels, which Windows sets from its scale (96 at 100 %, 144 at 150 %, 192 at
# 200 %) and each Wine program reads as it starts; no other Wine program should start meanwhile.
# Usage: wine-at-dpi.sh DPI COMMAND [ARGUMENTS...]   (COMMAND runs its Windows program itself,
# e.g. through scripts/wine-run.sh)
set -uo pipefail
dpi=$1
shift
wine=$(dirname "$0")/wine-run.sh
key='HKCU\Control Panel\Desktop'
before=$("$wine" reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '$1 == "LogPixels" { print $3 }')
restore() {
  if [ -n "$before" ]; then
    "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f >/dev/null 2>&1
  else
    "$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1
  fi
}
trap restore EXIT
if ! "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1; then
  echo "wine-at-dpi: cannot set LogPixels to $dpi" >&2
  exit 1
fi
"$@"
