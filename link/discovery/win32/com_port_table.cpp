#include "link/discovery/com_port_table.h"

#include "link/discovery/echoed_value.h"

namespace quillmate {
namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";  // \\.\COM10 and up need it; every COM port takes it

}  // namespace

std::optional<std::string> comDevicePath(int comNumber) {
    if (comNumber < 1 || comNumber > 255) return std::nullopt;
    return std::string(kDevicePrefix) + "COM" + std::to_string(comNumber);
}

std::optional<int> comNumberOfDevice(std::string_view devicePath) {
    if (devicePath.starts_with(kDevicePrefix)) devicePath.remove_prefix(kDevicePrefix.size());
    return comNumberOfName(devicePath);
}

std::string deviceNamedBy(std::string_view text) { return std::string(text); }

std::optional<int> comNumberNamedBy(std::string_view text) { return comNumberOfDevice(text); }

std::string whyNoComNumber(std::string_view devicePath) {
    return echoed(devicePath) + " is not a COM port (COM1 to COM255)";
}

std::optional<std::string> serialDeviceOutsideTable(std::string_view text, std::string& why) {
    why = whyNoComNumber(text);
    return std::nullopt;
}

std::string_view comPortTableText() { return "COM1-COM255: the serial ports Windows shows (\\\\.\\COMn)"; }

}  // namespace quillmate
