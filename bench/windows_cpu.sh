#!/usr/bin/env bash
# The processor share of quillmate-cli.exe under Wine during 20 s of the application's paced
# transfer: with the in-process simulated receiver (--simulate), and on a COM port of the
# Wine prefix mapped to the Linux quillmate-sim's pseudo-terminal. Needs the Windows build
# (scripts/windows.sh) and the Linux build (scripts/setup.sh).
# Usage: bash bench/windows_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-session.sh >/dev/null 2>&1
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
cli=build-win/cli/quillmate-cli.exe
window_s=20
out=$(mktemp)
trap 'rm -f "$out" "$out.sim" "$WINEPREFIX/dosdevices/com52"; [ -n "${sim_pid:-}" ] && kill -INT "$sim_pid" 2>/dev/null' EXIT

# Runs the command, waits for the application's transfer, then measures the Windows
# process's processor time (user and system) over window_s seconds of it.
share() {
  "$@" >"$out" 2>/dev/null &
  for _ in $(seq 600); do grep -q "Programming Application..." "$out" && break; sleep 0.1; done
  local pid
  pid=$(pgrep -f "quillmate-cli.exe" | head -1)
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$window_s"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill -9 "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$window_s" \
    'BEGIN { printf "%.1f %% of one core (%.2f s in %d s)\n", 100 * t / hz / s, t / hz, s }'
}

echo "quillmate-cli.exe --simulate: $(share "$wine" "$cli" --simulate)"

build/sim/quillmate-sim >"$out.sim" &
sim_pid=$!
for _ in $(seq 50); do grep -q "simulated receiver on" "$out.sim" && break; sleep 0.1; done
ln -sfn "$(head -1 "$out.sim" | awk '{print $NF}')" "$WINEPREFIX/dosdevices/com52"
echo "quillmate-cli.exe on a mapped COM port: $(QUILLMATE_SIMULATED_PORTS=COM52 share "$wine" "$cli" --port COM52)"
