/*
 * Answers lookups of Windows-style device entries from the Linux tty class folder. open() records
 * which single-digit ttyACM and ttyUSB names exist, and the lookups use that snapshot, so a device
 * plugged in later appears only after another open(). The last digit of an entry name picks the
 * tty, and each family has its own run of COM numbers.
 */
#include <system_error>

#include "link/serial_device_map.h"

namespace quillmate {
namespace {

constexpr std::string_view kAcmEntryPrefix = "\\Device\\USBSER00";
constexpr std::string_view kUsbEntryPrefix = "\\Device\\VCP";
constexpr int kAcmFirstCom = 65;
constexpr int kUsbFirstCom = 33;

// The digit of an entry name of the given family, or -1.
int entryDigit(std::string_view name, std::string_view prefix) {
    // The length test admits exactly one character after the prefix, so a two-digit suffix such as
    // 10 is no match.
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix)) return -1;
    const char digit = name.back();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

}  // namespace

LinuxSerialDeviceMap::LinuxSerialDeviceMap(std::filesystem::path ttyClassDir) : root_(std::move(ttyClassDir)) {}

bool LinuxSerialDeviceMap::open() {
    std::error_code error;
    std::filesystem::directory_iterator probe(root_, error);
    // This return comes before anything is cleared, so a failed open() leaves an earlier snapshot
    // as it was.
    if (error) return false;
    acmPresent_.clear();
    usbPresent_.clear();
    for (char digit = '0'; digit <= '9'; ++digit) {
        if (std::filesystem::exists(root_ / (std::string("ttyACM") + digit), error)) acmPresent_ += digit;
        if (std::filesystem::exists(root_ / (std::string("ttyUSB") + digit), error)) usbPresent_ += digit;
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
    if (!hasEntry(name)) return {};
    // ttyACM3 becomes COM68 (65 + 3) and ttyUSB3 becomes COM36 (33 + 3).
    if (int digit = entryDigit(name, kAcmEntryPrefix); digit >= 0) return "COM" + std::to_string(kAcmFirstCom + digit);
    // hasEntry() has already matched one of the two families, so the digit here cannot be -1.
    return "COM" + std::to_string(kUsbFirstCom + entryDigit(name, kUsbEntryPrefix));
}

void LinuxSerialDeviceMap::close() { open_ = false; }

}  // namespace quillmate
