#!/usr/bin/env bash
# quillmate-cli.exe under Wine against the Linux quillmate-sim, through a COM port of the
# Wine prefix mapped to the simulator's pseudo-terminal: malformed declared ports refused;
# --simulate's receiver named as no port is; the successful session and two
# failures, each with its exit status and its log's last line; the stand-in guard, which
# refuses the port until it is declared simulated; Ctrl-C mid-transfer; and the same simulator
# behind Linux's ser2net, reached as rfc2217://127.0.0.1:PORT (Wine's sockets are the host's).
# Usage: windows_end_to_end.sh <quillmate-cli.exe> <Linux quillmate-sim> <wine-run.sh>
set -uo pipefail
cli=$1 sim=$2 wine=$3
: "${WINEPREFIX:?set it to the Wine prefix of the Windows build}"
failures=0
log=$(mktemp)
trap 'rm -f "$log" "$log.sim" "$log.next" "$log.yaml" "$log.err" "$log.trace" "$log.report" "$WINEPREFIX/dosdevices/com51"' EXIT

# Starts a simulator playing the scenario (more options after it) and maps COM51 to it.
start_sim() {
  "$sim" --scenario "$@" >"$log.sim" &
  sim_pid=$!
  for _ in $(seq 50); do grep -q "simulated receiver on" "$log.sim" && break; sleep 0.1; done
  ln -sfn "$(head -1 "$log.sim" | awk '{print $NF}')" "$WINEPREFIX/dosdevices/com51"
}
stop_sim() {
  kill -INT "$sim_pid"
  wait "$sim_pid" 2>/dev/null
}

# Runs one session on COM51 against a fresh simulator playing the scenario; sets code and got.
session() {  # scenario, the value of QUILLMATE_SIMULATED_PORTS
  start_sim "$1" --no-pacing
  QUILLMATE_SIMULATED_PORTS=$2 timeout 120 "$wine" "$cli" --port COM51 >"$log" 2>/dev/null
  code=$?
  got=$(tr -d '\r' <"$log")
  stop_sim
}

expect() {  # scenario, declared list, exit status, last line
  session "$1" "$2"
  local last
  last=$(printf '%s\n' "$got" | tail -1)
  if [ "$code" -ne "$3" ] || [ "$last" != "$4" ] || ! grep -qxF "VCP found on COM51: []" <<<"$got"; then
    echo "FAIL $1 (QUILLMATE_SIMULATED_PORTS='$2'): exit $code, last line '$last'; expected exit $3, '$4'"
    printf '%s\n' "$got" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok $1: exit $code, $(printf '%s\n' "$got" | wc -l) lines, last '$last'"
  fi
}

# The help speaks Windows: ';' between declared ports, no quillmate-sim, no POSIX signals.
help=$("$wine" "$cli" --help 2>/dev/null | tr -d '\r')
if ! grep -q "separated by ';'" <<<"$help" || grep -q "quillmate-sim\|SIGTERM\|hang-up" <<<"$help"; then
  echo "FAIL --help does not speak Windows"
  printf '%s\n' "$help" | sed 's/^/    /'
  failures=$((failures + 1))
else
  echo "ok --help speaks Windows"
fi
# A declared entry that is not exactly a COM port's name is a usage error, named, before any
# port opens: it could never match the port a session opens.
for entry in "COM8:COM9" "/dev/pts/1" "COM8 "; do
  QUILLMATE_SIMULATED_PORTS="COM51;$entry" timeout 60 "$wine" "$cli" --port COM51 --identify >"$log" 2>"$log.err" </dev/null
  code=$?
  err=$(tr -d '\r' <"$log.err")
  want="quillmate-cli: QUILLMATE_SIMULATED_PORTS names \"$entry\", which is not a COM port: name each as COM1 to COM255, separated by ';'"
  if [ "$code" -ne 2 ] || [ "$err" != "$want" ] || [ -s "$log" ]; then
    echo "FAIL QUILLMATE_SIMULATED_PORTS='COM51;$entry': exit $code (expected 2), stderr '$err'"
    failures=$((failures + 1))
  else
    echo "ok QUILLMATE_SIMULATED_PORTS='COM51;$entry': exit 2, the entry named"
  fi
done
# --simulate's receiver has a name no port of the system has, in the log, the trace and the
# report: a real COM5 is never mistaken for it.
QUILLMATE_SIMULATED_PORTS="" timeout 120 "$wine" "$cli" --simulate --identify --trace "$log.trace" --report "$log.report" \
  >"$log" 2>/dev/null </dev/null
code=$?
got=$(tr -d '\r' <"$log")
if [ "$code" -ne 0 ] || [ "$(head -2 <<<"$got")" != $'VCP found on built-in simulator: []\nbuilt-in simulator: [] opened...' ] ||
  grep -q "COM[0-9]" <<<"$got" || ! grep -q "; port built-in simulator; " "$log.trace" ||
  ! grep -qF '"port": "built-in simulator"' "$log.report" || grep -q "COM[0-9]" "$log.report"; then
  echo "FAIL --simulate's receiver is not named 'built-in simulator' throughout: exit $code"
  printf '%s\n' "$got" | sed 's/^/    /'
  head -1 "$log.trace" | sed 's/^/    trace: /'
  grep '"port"' "$log.report" | sed 's/^/    report: /'
  failures=$((failures + 1))
else
  echo "ok --simulate: 'built-in simulator' in the log, the trace and the report, no COM name"
fi

expect success "COM51" 0 "Done."
expect no-rx "COM51" 1 "Done."
expect unsupported-bridge "COM51" 1 "This firmware version of Pathwren does not support writing to the GPS module"
# Undeclared, the same kind of port is a real receiver to a stand-in build: identified, refused.
expect success "" 1 "Done."
if ! grep -qx "Stand-in firmware images: this build does not write to a real receiver" <<<"$got"; then
  echo "FAIL the undeclared port was not refused"
  failures=$((failures + 1))
fi
# Ctrl-C (SIGINT, which Wine hands to the console's control handler) during the almanac's
# transfer at the line's real speed. Once: the write goes on to its end, then the session
# stops, releases the bridge and exits 130; the module runs its new firmware, so the next
# session identifies it. Twice: the write stops at once and nothing follows the release, so
# the next session finds the bridge taking commands and the module, half-written, silent.
# $1: how many Ctrl-C; $2: the line the next session must show.
interrupt() {
  start_sim success
  QUILLMATE_SIMULATED_PORTS=COM51 "$wine" "$cli" --port COM51 >"$log" 2>/dev/null </dev/null &
  cli_pid=$!
  for _ in $(seq 300); do grep -q "Programming Almanac" "$log" && break; sleep 0.1; done
  for _ in $(seq "$1"); do kill -INT "$cli_pid"; sleep 0.3; done
  wait "$cli_pid"
  code=$?
  got=$(tr -d '\r' <"$log")
  next=1
  for _ in 1 2 3 4 5; do
    QUILLMATE_SIMULATED_PORTS=COM51 timeout 60 "$wine" "$cli" --port COM51 --identify >"$log.next" 2>/dev/null </dev/null
    tr -d '\r' <"$log.next" | grep -qx "$2" && next=0 && break
    sleep 1
  done
  stop_sim
  local written=no
  grep -qx "GPS module reported programming ok" <<<"$got" && written=yes
  local want_written=yes
  [ "$1" -gt 1 ] && want_written=no
  if [ "$code" -ne 130 ] || [ "$written" != "$want_written" ] || [ "$(tail -1 <<<"$got")" != "Done." ] ||
    [ "$next" -ne 0 ]; then
    echo "FAIL Ctrl-C x$1: exit $code (expected 130), written: $written (expected $want_written), next session shows '$2': $([ $next -eq 0 ] && echo yes || echo no)"
    printf '%s\n' "$got" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok Ctrl-C x$1 during the almanac: exit 130, written: $written, the next session shows '$2'"
  fi
}
# A receiver on another machine, through ser2net: the whole re-flash, green.
network() {
  "$sim" --scenario success --no-pacing >"$log.sim" &
  sim_pid=$!
  for _ in $(seq 50); do grep -q "simulated receiver on" "$log.sim" && break; sleep 0.1; done
  local pty port address
  pty=$(head -1 "$log.sim" | awk '{print $NF}')
  port=$((30000 + $$ % 20000))
  address="rfc2217://127.0.0.1:$port"
  printf 'connection: &receiver\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n  connector: serialdev,%s,9600n81,local\n' \
    "$port" "$pty" >"$log.yaml"
  /usr/sbin/ser2net -n -d -c "$log.yaml" >/dev/null 2>&1 &
  local server=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
  sleep 0.1
  QUILLMATE_SIMULATED_PORTS=$address timeout 120 "$wine" "$cli" --port "$address" >"$log" 2>/dev/null </dev/null
  code=$?
  got=$(tr -d '\r' <"$log")
  kill "$server"
  wait "$server" 2>/dev/null
  stop_sim
  if [ "$code" -ne 0 ] || [ "$(tail -1 <<<"$got")" != "Done." ] || ! grep -qxF "VCP found on $address: []" <<<"$got"; then
    echo "FAIL through ser2net: exit $code"
    printf '%s\n' "$got" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok through ser2net at $address: exit 0, $(wc -l <<<"$got") lines, last 'Done.'"
  fi
}
if [ -x /usr/sbin/ser2net ]; then network; else echo "skipped: ser2net is not installed"; fi

# The re-flashing station on Windows' own device map: the receiver appears as a USB serial
# device (a SERIALCOMM value) while the watch runs, is identified once, is not started again
# while it stays, and is started again once it was taken out and put back. Wine tells the
# watch of each change at once (RegNotifyChangeKeyValue).
watch() {
  start_sim success --no-pacing
  local key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' name='\Device\USBSER007' t0 t1 first=""
  plug() { "$wine" reg add "$key" /v "$name" /t REG_SZ /d COM51 /f >/dev/null 2>&1; }
  unplug() { "$wine" reg delete "$key" /v "$name" /f >/dev/null 2>&1; }
  unplug
  timeout 90 "$wine" "$cli" --watch --identify --watch-count 2 >"$log" 2>"$log.err" </dev/null &
  local cli_pid=$!
  for _ in $(seq 100); do grep -q "^watching" "$log.err" && break; sleep 0.1; done
  t0=$(date +%s%N)
  plug
  t1=$(date +%s%N)
  for _ in $(seq 300); do
    if [ -z "$first" ] && grep -qF "[COM51] COM51: [] opened" "$log"; then first=$(date +%s%N); fi
    grep -q "^COM51 .* green" "$log.err" && break
    sleep 0.05
  done
  sleep 2  # left plugged in: no second session
  local sessions_while_plugged
  sessions_while_plugged=$(grep -cF "COM51: [] opened" "$log")
  unplug
  sleep 1.5
  plug
  wait "$cli_pid"
  code=$?
  unplug
  stop_sim
  got=$(tr -d '\r' <"$log")
  if [ "$code" -ne 0 ] || [ "$sessions_while_plugged" -ne 1 ] || [ "$(grep -cF "COM51: [] opened" <<<"$got")" -ne 2 ] ||
    [ "$(tail -1 <<<"$got")" != "Watch ended: 2 sessions, 2 green, 0 failed" ]; then
    echo "FAIL watch on the registry map: exit $code, sessions while left plugged in: $sessions_while_plugged"
    printf '%s\n' "$got" | sed 's/^/    /'
    tr -d '\r' <"$log.err" | sed 's/^/    stderr: /'
    failures=$((failures + 1))
  else
    echo "ok watch on the registry map: started once per plug-in, exit 0; first byte $(( (first - t1) / 1000000 ))-$(( (first - t0) / 1000000 )) ms after the entry appeared"
  fi
}
watch

interrupt 1 "Nemerix GPS module with firmware 4.0.13_PROD detected"
interrupt 2 "No response or no Nemerix GPS module"
exit $((failures > 0))
