#include "link/discovery/linux/tty_devices.h"

#include <sys/sysmacros.h>

#include <filesystem>
#include <string>

namespace quillmate {
namespace {

// The device numbers of Documentation/admin-guide/devices.txt.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;
constexpr unsigned kVirtualConsoleMajor = 4;  // minors 64 and up are /dev/ttyS*
constexpr unsigned kLastVirtualConsoleMinor = 63;
constexpr unsigned kAlternateTtyMajor = 5;  // /dev/tty, /dev/console, /dev/ptmx, ttyprintk

}  // namespace

bool isPseudoTerminalSlave(const struct stat& status) {
    const unsigned majorNumber = major(status.st_rdev);
    return S_ISCHR(status.st_mode) && majorNumber >= kFirstPtySlaveMajor && majorNumber <= kLastPtySlaveMajor;
}

bool isSerialDevice(const struct stat& status) {
    if (!S_ISCHR(status.st_mode)) return false;
    if (isPseudoTerminalSlave(status)) return true;
    const unsigned majorNumber = major(status.st_rdev);
    const unsigned minorNumber = minor(status.st_rdev);
    if (majorNumber == kAlternateTtyMajor || (majorNumber == kVirtualConsoleMajor && minorNumber <= kLastVirtualConsoleMinor))
        return false;
    // sysfs files each character device under its class: a serial line's is .../tty/NAME.
    std::error_code error;
    const std::filesystem::path node = std::filesystem::canonical(
        "/sys/dev/char/" + std::to_string(majorNumber) + ":" + std::to_string(minorNumber), error);
    return !error && node.parent_path().filename() == "tty";
}

}  // namespace quillmate
