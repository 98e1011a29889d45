#!/usr/bin/env bash
# Runs the Windows serial port's test under Wine on COM52, mapped to the pseudo-terminal of
# the Linux echo peer. Usage: windows_port_test.sh <test .exe> <Linux pty_echo> <wine-run.sh>
set -uo pipefail
test_exe=$1 echo_peer=$2 wine=$3
: "${WINEPREFIX:?set it to the Wine prefix of the Windows build}"
out=$(mktemp)
"$echo_peer" >"$out" &
peer=$!
trap 'kill "$peer" 2>/dev/null; rm -f "$out" "$WINEPREFIX/dosdevices/com52"' EXIT
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
ln -sfn "$(head -1 "$out")" "$WINEPREFIX/dosdevices/com52"
QUILLMATE_TEST_COM=52 "$wine" "$test_exe"
