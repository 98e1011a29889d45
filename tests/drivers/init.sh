#!/bin/busybox sh
# The guest's /init: loads the modules in order, brings up the network to the host, mounts
# the host's / read-only and runs the guest script there as root. The kernel hands init the
# command line's QM_* words as environment variables.
/bin/busybox --install -s /bin
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules.order); do insmod "/modules/$module.ko" || echo "QM: insmod $module failed"; done
ip link set lo up
ip link set eth0 up
ip addr add 10.0.2.15/24 dev eth0
ip route add default via 10.0.2.2
mkdir -p /hr
mount -t 9p -o trans=virtio,version=9p2000.L,ro hostroot /hr || echo "QM: the host's / could not be mounted"
mount -t devtmpfs dev /hr/dev
mount -t proc proc /hr/proc
mount -t sysfs sys /hr/sys
mount -t tmpfs run /hr/run  # the guest's only writable place: the host's /tmp may hold the tree
export TMPDIR=/run
chroot /hr /bin/bash "$QM_SCRIPT" "$QM_CLI" "$QM_PORT" "$QM_PACED_PORT"
poweroff -f
