#!/usr/bin/env bash
# The driver tier: quillmate-cli against simulated receivers that a QEMU guest's own Linux
# kernel takes for USB hardware. quillmate-sim serves them over USB/IP (two CDC-ACM, two
# FT232R); the guest boots Debian's kernel with the host's / shared read-only, attaches them
# (through the usbip tool and through vhci's sysfs file) and runs the program through the
# real cdc_acm and ftdi_sio drivers. The guest reports what the program did; quillmate-sim
# records every line coding and modem-control request the drivers sent, with its time.
# Nothing is installed on the host but QEMU, busybox and the usbip tool: the kernel package is
# downloaded and unpacked into build/driver-tier (kept for the next run). The simulator and the
# stand-in images come from ./build, which it brings up to date first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/driver-tier
mkdir -p "$work"
scripts/install_packages.sh qemu-system-x86 busybox-static usbip cpio xz-utils
scripts/setup.sh quillmate-sim  # with it, the stand-in images in build/images/firmware

# Debian's own kernel, as the guest's: the uncompressed ELF inside vmlinuz boots in seconds.
package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [ ! -s "$work/vmlinux" ] || [ "$(cat "$work/kernel-package" 2>/dev/null)" != "$package" ]; then
  echo "== the guest kernel: $package (downloaded, unpacked, never installed)" >&2
  rm -rf "$work/kernel" "$work"/*.deb "$work/vmlinux"
  (cd "$work" && apt-get download -q "$package" >&2)
  dpkg-deb -x "$work/${package}"_*.deb "$work/kernel"
  rm -f "$work"/*.deb
  vmlinuz=$(ls "$work"/kernel/boot/vmlinuz-*)
  offset=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().find(b"\xfd7zXZ\x00"))' "$vmlinuz")
  tail -c +$((offset + 1)) "$vmlinuz" | xz -dc >"$work/vmlinux" 2>/dev/null || true  # trailing bytes after the payload
  [ "$(head -c 4 "$work/vmlinux" | od -An -c | tr -d ' ')" = "177ELF" ] || { echo "no ELF kernel in $vmlinuz" >&2; exit 1; }
  echo "$package" >"$work/kernel-package"
  rm -f "$work/initramfs.gz"
fi

# The initramfs: busybox, the modules in load order, /init.
if [ ! -s "$work/initramfs.gz" ] || [ tests/drivers/init.sh -nt "$work/initramfs.gz" ]; then
  modules=$(ls -d "$work"/kernel/lib/modules/*/kernel)
  rm -rf "$work/initramfs"
  mkdir -p "$work/initramfs"/{bin,modules,proc,sys,dev,hr}
  cp /bin/busybox "$work/initramfs/bin/busybox"
  cp tests/drivers/init.sh "$work/initramfs/init"
  for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci failover net_failover virtio_net \
    netfs fscache 9pnet 9pnet_virtio 9p usb-common usbcore usbip-core vhci-hcd cdc-acm usbserial ftdi_sio; do
    file=$(find "$modules" -name "$module.ko" | head -1)
    [ -n "$file" ] || { echo "module $module is not in $package" >&2; exit 1; }
    cp "$file" "$work/initramfs/modules/"
    echo "$module" >>"$work/initramfs/modules.order"
  done
  (cd "$work/initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"
fi

# The program as a user's build with the maker's images would be: images from a folder (here
# the stand-ins), so it writes to a real tty, which a stand-in build rightly refuses.
scripts/build_tree.sh build-drivers quillmate-cli

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port) paced_port=$(free_port)
build/sim/quillmate-sim --usbip "$port" --count 4 --scenario success,success,legacy,legacy --usb acm,ftdi,acm,ftdi \
  --no-pacing </dev/null >"$work/sim.log" &
sim=$!
# The receiver unplugged mid-transfer runs at the line's real speed, so the transfer lasts.
build/sim/quillmate-sim --usbip "$paced_port" </dev/null >"$work/paced-sim.log" &
paced_sim=$!
trap 'kill -INT $sim $paced_sim 2>/dev/null; wait $sim $paced_sim 2>/dev/null' EXIT
for log in sim paced-sim; do
  for _ in $(seq 50); do grep -q "^Ctrl-C" "$work/$log.log" && break; sleep 0.1; done
done

echo "== the guest: Debian's kernel, cdc_acm and ftdi_sio against quillmate-sim over USB/IP" >&2
started=$(date +%s)
timeout 240 qemu-system-x86_64 -m 768 -smp 1 -nographic -no-reboot \
  -kernel "$work/vmlinux" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet loglevel=3 rdinit=/init QM_SCRIPT=$root/tests/drivers/guest.sh QM_CLI=$root/build-drivers/cli/quillmate-cli QM_PORT=$port QM_PACED_PORT=$paced_port" \
  -netdev user,id=n0 -device virtio-net-pci,netdev=n0 \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap,id=hr0 </dev/null >"$work/guest.log" 2>&1 || true
echo "   the guest ran $(($(date +%s) - started)) s" >&2
kill -INT $sim $paced_sim; wait $sim $paced_sim 2>/dev/null || true
trap - EXIT
status=0
python3 tests/drivers/judge.py "$work/guest.log" "$work/sim.log" || status=1
echo "   the driver tier took $SECONDS s" >&2
exit $status
