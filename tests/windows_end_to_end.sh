#!/usr/bin/env bash
# quillmate-cli.exe under Wine against the Linux quillmate-sim, through a COM port of the
# Wine prefix mapped to the simulator's pseudo-terminal: the successful session and two
# failures, each with its exit status and its log's last line; and the stand-in guard,
# which refuses the port until it is declared simulated.
# Usage: windows_end_to_end.sh <quillmate-cli.exe> <Linux quillmate-sim> <wine-run.sh>
set -uo pipefail
cli=$1 sim=$2 wine=$3
: "${WINEPREFIX:?set it to the Wine prefix of the Windows build}"
failures=0
log=$(mktemp)
trap 'rm -f "$log" "$log.sim" "$WINEPREFIX/dosdevices/com51"' EXIT

# Runs one session on COM51 against a fresh simulator playing the scenario; sets code and got.
session() {  # scenario, the value of QUILLMATE_SIMULATED_PORTS
  "$sim" --no-pacing --scenario "$1" >"$log.sim" &
  local sim_pid=$!
  for _ in $(seq 50); do grep -q "simulated receiver on" "$log.sim" && break; sleep 0.1; done
  ln -sfn "$(head -1 "$log.sim" | awk '{print $NF}')" "$WINEPREFIX/dosdevices/com51"
  QUILLMATE_SIMULATED_PORTS=$2 timeout 120 "$wine" "$cli" --port COM51 >"$log" 2>/dev/null
  code=$?
  got=$(tr -d '\r' <"$log")
  kill -INT "$sim_pid"
  wait "$sim_pid" 2>/dev/null
}

expect() {  # scenario, declared list, exit status, last line
  session "$1" "$2"
  local last
  last=$(printf '%s\n' "$got" | tail -1)
  if [ "$code" -ne "$3" ] || [ "$last" != "$4" ] || ! grep -qx "VCP found on COM51: \[\]" <<<"$got"; then
    echo "FAIL $1 (QUILLMATE_SIMULATED_PORTS='$2'): exit $code, last line '$last'; expected exit $3, '$4'"
    printf '%s\n' "$got" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok $1: exit $code, $(printf '%s\n' "$got" | wc -l) lines, last '$last'"
  fi
}

expect success "COM51" 0 "Done."
expect no-rx "COM51" 1 "Done."
expect unsupported-bridge "COM51" 1 "This firmware version of Pathwren does not support writing to the GPS module"
# Undeclared, the same kind of port is a real receiver to a stand-in build: identified, refused.
expect success "" 1 "Done."
if ! grep -qx "Stand-in firmware images: this build does not write to a real receiver" <<<"$got"; then
  echo "FAIL the undeclared port was not refused"
  failures=$((failures + 1))
fi
exit $((failures > 0))
