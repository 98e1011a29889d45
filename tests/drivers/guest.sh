#!/bin/bash
# Runs inside the QEMU guest, chrooted into the host's / (read-only): attaches the simulated
# receivers that quillmate-sim serves over USB/IP on the host, and runs quillmate-cli against
# them through the guest kernel's own cdc_acm and ftdi_sio. Every result line starts "QM: ";
# the host-side script judges them together with quillmate-sim's record of the line.
# Usage: guest.sh <quillmate-cli> <USB/IP port on the host> <the paced receiver's USB/IP port>
cli=$1 port=$2 paced_port=$3 host=10.0.2.2
say() { echo "QM: $*"; }
out=/run/qm.out err=/run/qm.err

wait_for() {  # a device node, up to 10 s
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# 1-1 (CDC-ACM) through Linux's usbip tool, as a user would attach it.
usbip --tcp-port "$port" list -r "$host" | sed 's/^/QM: list: /'
usbip --tcp-port "$port" attach -r "$host" -b 1-1 && wait_for /dev/ttyACM0 && say "attached 1-1 with usbip: /dev/ttyACM0"
# 1-2 (FT232R) straight through vhci's sysfs file: the socket goes to the kernel.
python3 - "$host" "$port" <<'PY'
import socket, sys
s = socket.create_connection((sys.argv[1], int(sys.argv[2])))
with open("/sys/devices/platform/vhci_hcd.0/attach", "w") as attach:
    attach.write("1 %d %d 2" % (s.fileno(), (1 << 16) | 3))
PY
wait_for /dev/ttyUSB0 && say "attached 1-2 through sysfs: /dev/ttyUSB0"

"$cli" --list-ports | sed 's/^/QM: ports: /'

# A receiver named by its USB serial number (quillmate-sim numbers its devices QMSIM0001 on):
# the FT232R one on 1-2, though Auto would pick the ACM one; and one no receiver has.
"$cli" --port usb:qmsim0002 --identify >"$out" 2>"$err"
say "usb serial identify: exit $? first '$(head -1 "$out")'"
"$cli" --port usb:QMSIM0009 --identify >"$out" 2>"$err"
say "usb serial absent: exit $? first '$(head -1 "$out")'"

# Auto picks the ACM receiver first.
"$cli" --identify >"$out" 2>"$err"
say "auto identify: exit $? first '$(head -1 "$out")'"

# A whole re-flash on each family, green; and a second opener of a port in use is refused.
for tty in /dev/ttyACM0 /dev/ttyUSB0; do
  "$cli" --port "$tty" >"$out.$(basename $tty)" 2>"$err.$(basename $tty)" &
  pid=$!
  for _ in $(seq 200); do grep -q "opened" "$out.$(basename $tty)" && break; sleep 0.05; done
  "$cli" --port "$tty" --identify >/dev/null 2>"$err.second"
  say "second opener of $tty: exit $? '$(head -1 "$err.second")'"
  wait "$pid"
  say "re-flash $tty: exit $? last '$(tail -1 "$out.$(basename $tty)")' closing '$(tail -1 "$err.$(basename $tty)")'"
done

# The legacy bridge's excursion to 250000 bit/s, on each family (1-3: ACM, 1-4: FT232R).
usbip --tcp-port "$port" attach -r "$host" -b 1-3 && wait_for /dev/ttyACM1
usbip --tcp-port "$port" attach -r "$host" -b 1-4 && wait_for /dev/ttyUSB1
for tty in /dev/ttyACM1 /dev/ttyUSB1; do
  "$cli" --port "$tty" >"$out" 2>"$err"
  say "legacy re-flash $tty: exit $? last '$(tail -1 "$out")'"
done

# An unplug in the middle of the transfer: a receiver paced at the line's real speed,
# detached from the guest's side once the almanac is being written.
before=$(ls /dev/ttyACM*)
usbip --tcp-port "$paced_port" attach -r "$host" -b 1-1
for _ in $(seq 100); do
  tty=$(ls /dev/ttyACM* | grep -vxF "$before" | head -1)
  [ -n "$tty" ] && break
  sleep 0.1
done
# The paced receiver is QMSIM0001 too, as is the one on ttyACM0: two receivers, one serial.
"$cli" --port usb:QMSIM0001 --identify >"$out" 2>"$err"
say "usb serial twice: exit $? first '$(head -1 "$out")'"
"$cli" --port "$tty" >"$out" 2>"$err" &
pid=$!
for _ in $(seq 1200); do grep -q "^Programming Almanac" "$out" && break; sleep 0.05; done
usbip_port=$(usbip port | awk -v at="$host:$paced_port/1-1" '/^Port/ {p = $2 + 0} index($0, at) {print p; exit}')
usbip detach -p "$usbip_port" >/dev/null
wait "$pid"
code=$?
sleep 1
say "unplug mid-transfer of $tty (port $usbip_port): exit $code closing '$(tail -1 "$err")' node $([ -e "$tty" ] && echo present || echo gone)"
# With the ACM receivers taken away, Auto finds the FT232R one as VCP0 (ttyUSB0).
for bus in 1-1 1-3; do
  usbip detach -p "$(usbip port | awk -v at="$host:$port/$bus" '/^Port/ {p = $2 + 0} index($0, at) {print p; exit}')" >/dev/null
done
for _ in $(seq 50); do ls /dev/ttyACM* >/dev/null 2>&1 || break; sleep 0.1; done
"$cli" --identify >"$out" 2>"$err"
say "auto identify without ACM: exit $? first '$(head -1 "$out")'"
say "done"
