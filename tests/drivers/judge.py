#!/usr/bin/env python3
"""Judges a driver-tier run: the guest's "QM:" lines (what the program did through the real
drivers) and quillmate-sim's record of every request the drivers sent to each device.
Prints one line per check and the figures; exits 1 when any check failed."""
import re
import statistics
import sys

guest_lines = [l.rstrip("\r\n")[4:] for l in open(sys.argv[1], errors="replace") if l.startswith("QM: ")]
sim_lines = open(sys.argv[2], errors="replace").read().splitlines()
failures = 0


def check(ok, what, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + what + (f": {detail}" if detail else ""))
    failures += 0 if ok else 1


def guest(prefix):
    return next((l for l in guest_lines if l.startswith(prefix)), "")


# quillmate-sim: "usbip 1-1 at 12.345 s: line 9600 8N1" / "DTR on, RTS on" / "unchanged: ..."
events = {}
for line in sim_lines:
    m = re.match(r"usbip (\S+) at ([0-9.]+) s: (.*)$", line)
    if m:
        events.setdefault(m.group(1), []).append((float(m.group(2)), m.group(3)))

families = {"1-1": "ACM", "1-2": "FT232R", "1-3": "ACM", "1-4": "FT232R"}

check("guest finished" and guest("done") == "done", "the guest ran every step", "" if guest("done") else "no 'done' from the guest")
listed = [l for l in guest_lines if re.match(r"list: +1-[1-4]: ", l)]
check(len(listed) == 4, "usbip list -r shows the four devices on offer", f"{len(listed)} listed")
check(guest("attached 1-1 with usbip") != "", "usbip attach (the tool's import) makes /dev/ttyACM0")
check(guest("attached 1-2 through sysfs") != "", "an attach through vhci's sysfs file makes /dev/ttyUSB0")
ports = [l for l in guest_lines if l.startswith("ports: ")]
acm = next((l for l in ports if "/dev/ttyACM0" in l), "")
ftdi = next((l for l in ports if "/dev/ttyUSB0" in l), "")
check("1209:0001" in acm and "Quillmate" in acm and "CDC-ACM" in acm, "--list-ports shows ttyACM0 with its USB ids, maker and product", acm)
check("0403:6001" in ftdi and "Quillmate" in ftdi and "FT232" in ftdi, "--list-ports shows ttyUSB0 with its USB ids, maker and product", ftdi)
check("serial QMSIM0001" in acm and "serial QMSIM0002" in ftdi, "--list-ports shows each receiver's USB serial number", acm)
by_serial = guest("usb serial identify")
check(by_serial == "usb serial identify: exit 0 first 'VCP found on COM33: [VCP0]'",
      "usb:SERIAL finds the FT232R receiver by its serial number, as Auto names its port", by_serial)
absent = guest("usb serial absent")
check(absent == "usb serial absent: exit 1 first 'no receiver with USB serial QMSIM0009 is plugged in'",
      "usb:SERIAL for a serial number no receiver has says so", absent)
twice = guest("usb serial twice")
check(twice.startswith("usb serial twice: exit 1 first 'USB serial QMSIM0001 is on more than one receiver: COM65 (/dev/ttyACM0) and COM"),
      "usb:SERIAL refuses a serial number two receivers have, naming both", twice)
auto = guest("auto identify")
check(auto.startswith("auto identify: exit 0") and "USBSER000" in auto, "Auto picks USBSER000 (ttyACM0) and identifies the module", auto)
auto = guest("auto identify without ACM")
check(": exit 0 " in auto and "[VCP0]" in auto, "with no ACM receiver, Auto picks VCP0 (ttyUSB0) and identifies the module", auto)
for tty in ("/dev/ttyACM0", "/dev/ttyUSB0"):
    flash = guest(f"re-flash {tty}:")
    check(flash.startswith(f"re-flash {tty}: exit 0") and "Re-flash confirmed" in flash, f"a whole re-flash through {tty}, green", flash)
    second = guest(f"second opener of {tty}:")
    check(second.startswith(f"second opener of {tty}: exit 1") and "busy" in second, f"a second opener of {tty} is refused", second)
for tty in ("/dev/ttyACM1", "/dev/ttyUSB1"):
    legacy = guest(f"legacy re-flash {tty}:")
    check(legacy.startswith(f"legacy re-flash {tty}: exit 0"), f"the legacy bridge's re-flash through {tty}", legacy)
unplug = guest("unplug mid-transfer")
check(": exit 1 " in unplug and "The receiver went away" in unplug and "node gone" in unplug,
      "an unplug mid-transfer ends as the receiver gone, the port released", unplug)

for bus, family in families.items():
    seen = events.get(bus, [])
    lines = [(t, e[5:]) for t, e in seen if e.startswith("line ") and not e.startswith("line again")]
    rates = [int(e.split()[0]) for _, e in lines]
    # DTR and RTS: the tty layer raises both at each open; the program lowers them at once
    # (an event or two later: the rate it sets at open may come first) and never raises them.
    gaps, stray = [], 0
    for i, (t, e) in enumerate(seen):
        if "DTR on" in e or "RTS on" in e:
            off = next(((u, f) for u, f in seen[i + 1:i + 3] if f.startswith("DTR off, RTS off")), None)
            if off and off[0] - t < 0.5:
                gaps.append(off[0] - t)
            else:
                stray += 1
    if gaps:
        print(f"     {bus} ({family}): DTR and RTS up for {1000 * min(gaps):.0f}-{1000 * max(gaps):.0f} ms "
              f"(median {1000 * statistics.median(gaps):.0f}) after each of {len(gaps)} opens, as the device saw it")
    check(gaps and not stray, f"{bus} ({family}): DTR and RTS lowered right after every open and never raised otherwise",
          f"{len(gaps)} opens, {stray} times raised otherwise")
    if bus in ("1-1", "1-2"):
        # The release: 9600, then 300 held at least 250 ms, then 9600.
        releases = [(lines[i + 1][0] - lines[i][0]) for i in range(1, len(lines) - 1)
                    if rates[i] == 300 and rates[i - 1] == 9600 and rates[i + 1] == 9600]
        check(releases and min(releases) >= 0.25,
              f"{bus} ({family}): each release reached the device as 9600 -> 300 -> 9600, 300 held >= 250 ms",
              ", ".join(f"{1000 * r:.0f} ms" for r in releases))
    else:
        check(250000 in rates, f"{bus} ({family}): the legacy bridge's 250000 bit/s reached the device exactly",
              " -> ".join(str(r) for r in rates))
    # The driver sends its first line coding (9600 8N1) when it takes the device, before any open.
    first_open = next((t for t, e in seen if "DTR on" in e), float("inf"))
    codings = [e for t, e in seen if e.startswith("line again") and t > first_open]
    controls = [e for t, e in seen if e.startswith("control lines again") and t > first_open]
    if family == "ACM":
        check(not codings, f"{bus} (ACM): after its first, cdc_acm sends a line coding only when it changes", f"{len(codings)} repeats")
    print(f"     {bus} ({family}): {len(codings)} line settings and {len(controls)} control-line states sent again unchanged")

sys.exit(1 if failures else 0)
