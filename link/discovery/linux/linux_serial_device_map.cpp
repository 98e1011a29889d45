/*
 * Presents the ttyACM and ttyUSB devices found in sysfs as entries named in the Windows style,
 * whose text is a COM name. open takes a snapshot of which unit digits exist, and hasEntry and
 * readText answer from it, so a device plugged in later shows up only after another open. The COM
 * number comes from the port table, not from sysfs.
 */
#include <system_error>

#include "link/discovery/com_port_table.h"
#include "link/discovery/linux/linux_serial_device_map.h"

namespace quillmate {
namespace {

constexpr std::string_view kAcmEntryPrefix = "\\Device\\USBSER00";
constexpr std::string_view kUsbEntryPrefix = "\\Device\\VCP";
constexpr std::string_view kAcmDevice = "/dev/ttyACM";
constexpr std::string_view kUsbDevice = "/dev/ttyUSB";

// The digit of an entry name of the given family, or -1.
int entryDigit(std::string_view name, std::string_view prefix) {
    // Exactly one character may follow the prefix, so \Device\VCP3 gives 3 while \Device\VCP12
    // gives -1.
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix)) return -1;
    const char digit = name.back();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

}  // namespace

LinuxSerialDeviceMap::LinuxSerialDeviceMap(std::filesystem::path ttyClassDir) : root_(std::move(ttyClassDir)) {}

bool LinuxSerialDeviceMap::open() {
    std::error_code error;
    // The iterator serves only to test that the folder can be read; the devices are then looked up
    // by name.
    std::filesystem::directory_iterator probe(root_, error);
    if (error) return false;
    acmPresent_.clear();
    usbPresent_.clear();
    for (char digit = '0'; digit <= '9'; ++digit) {
        const auto present = [&](std::string_view device) {
            // A lookup that fails counts as absent, because this overload returns false instead of
            // throwing.
            return std::filesystem::exists(root_ / (std::filesystem::path(device).filename().string() + digit), error);
        };
        if (present(kAcmDevice)) acmPresent_ += digit;
        if (present(kUsbDevice)) usbPresent_ += digit;
    }
    open_ = true;
    return true;
}

bool LinuxSerialDeviceMap::hasEntry(std::string_view name) {
    if (!open_) return false;
    if (int digit = entryDigit(name, kAcmEntryPrefix); digit >= 0)
        return acmPresent_.find(static_cast<char>('0' + digit)) != std::string::npos;
    if (int digit = entryDigit(name, kUsbEntryPrefix); digit >= 0)
        return usbPresent_.find(static_cast<char>('0' + digit)) != std::string::npos;
    return false;
}

std::string LinuxSerialDeviceMap::readText(std::string_view name) {
    // Past this check the name belongs to one of the two families, so when it is not an ACM entry
    // its USB digit is valid. \Device\VCP3 becomes /dev/ttyUSB3 and reads as COM36.
    if (!hasEntry(name)) return {};
    const int acmDigit = entryDigit(name, kAcmEntryPrefix);
    const std::string device = acmDigit >= 0 ? std::string(kAcmDevice) + std::to_string(acmDigit)
                                             : std::string(kUsbDevice) + std::to_string(entryDigit(name, kUsbEntryPrefix));
    const auto com = comNumberOfDevice(device);
    return com ? "COM" + std::to_string(*com) : std::string();
}

// The digits stay behind, but hasEntry refuses while open_ is false, and the next successful open
// rebuilds them.
void LinuxSerialDeviceMap::close() { open_ = false; }

std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap() { return std::make_unique<LinuxSerialDeviceMap>(); }

}  // namespace quillmate
