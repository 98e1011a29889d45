#pragma once
// A fake tree of the receiver's neighbours: sysfs, udev's database and rules folders, /proc,
// the user and group files, and a system bus on which nobody owns ModemManager's name.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "link/discovery/linux/neighbours.h"

namespace quillmate::testing {

namespace fs = std::filesystem;

// One CDC-ACM receiver, 1d6b:0104 at 1-1, as /dev/ttyACM0 (166:0); nothing in its way: no
// daemon runs (none in /proc, none on the system bus), no rule names it, this process is in
// the device's group.
struct FakeTree {
    fs::path root = fs::temp_directory_path() / ("quillmate-neighbours-" + std::to_string(getpid()));
    NeighbourRoots roots{root / "sys", root / "dev", root / "proc", root / "run/udev/data",
                         {root / "etc/udev/rules.d", root / "usr/lib/udev/rules.d"}, root / "etc/group", root / "etc/passwd", {},
                         [](std::string&) { return std::optional<bool>(false); }};
    fs::path usb = root / "sys/devices/pci0000:00/usb1/1-1";
    struct stat device {};

    FakeTree() {
        fs::remove_all(root);
        write(usb / "idVendor", "1d6b");
        write(usb / "idProduct", "0104");
        write(usb / "1-1:1.0/bInterfaceProtocol", "01");
        tty("ttyACM0", "1-1:1.0", "166:0");
        write(roots.dev / "ttyACM0", "");
        fs::permissions(roots.dev / "ttyACM0", fs::perms(0660));
        stat((roots.dev / "ttyACM0").c_str(), &device);
        write(roots.udevData / "c166:0", "E:ID_VENDOR_ID=1d6b");
        fs::create_directories(roots.rulesFolders[0]);
        write(roots.rulesFolders[1] / "73-seat-late.rules", "TAG==\"uaccess\", RUN{builtin}+=\"uaccess\"");
        write(roots.proc / "1/comm", "systemd");
        write(roots.proc / "sys/kernel/osrelease", "6.1.0-13-amd64");
        // Not the device's owner, so its group decides.
        status(true);
        write(roots.groupFile, "wheel:x:4242:\ndialout:x:" + std::to_string(device.st_gid) + ":pilot");
        write(roots.passwdFile, "pilot:x:" + std::to_string(uid()) + ":" + std::to_string(uid()) + "::/home/pilot:/bin/sh");
    }
    ~FakeTree() { fs::remove_all(root); }

    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    void tty(const std::string& name, const std::string& interface, const std::string& numbers) {
        fs::create_directories(usb / interface / "tty" / name);
        fs::create_directories(roots.sys / "class/tty" / name);
        fs::create_symlink(usb / interface, roots.sys / "class/tty" / name / "device");
        write(roots.sys / "class/tty" / name / "dev", numbers);
    }
    long uid() const { return static_cast<long>(device.st_uid) + 1; }
    void status(bool inDeviceGroup) {
        const std::string groups = inDeviceGroup ? std::to_string(device.st_gid) : "";
        write(roots.proc / "self/status", "Name:\tquillmate-cli\nUid:\t" + std::to_string(uid()) + "\t" + std::to_string(uid()) +
                                              "\t0\t0\nGid:\t4242\t4242\t0\t0\nGroups:\t" + groups + " 4343");
    }
};

}  // namespace quillmate::testing
