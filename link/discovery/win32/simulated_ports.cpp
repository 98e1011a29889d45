#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "link/discovery/local_simulated_ports.h"
#include "link/discovery/com_port_table.h"
#include "link/discovery/simulated_ports.h"
#include "link/discovery/simulated_receiver_scan.h"
#include "link/discovery/win32/win32_serial_device_map.h"

namespace quillmate {
namespace {

constexpr char kSimulatedPortsSeparator = ';';

// "\\.\com7" and "COM7" name the same port.
std::string portName(std::string_view text) {
    if (text.starts_with("\\\\.\\")) text.remove_prefix(4);
    std::string name(text);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

// The COM number an entry names, when it is exactly a port's name ("COM7", "com7",
// "\\.\COM7"): an entry with anything more or less ("COM8 ", "COM08", "COM8:COM9") could never
// be matched against the port a session opens.
std::optional<int> declaredComNumber(std::string_view entry) {
    const std::string name = portName(entry);
    const auto com = comNumberOfName(name);
    if (!com || name != "COM" + std::to_string(*com)) return std::nullopt;
    return com;
}

}  // namespace

char simulatedPortsSeparator() { return kSimulatedPortsSeparator; }

std::string declaredPortName(const std::string& entryOrDevice) { return portName(entryOrDevice); }

// No pseudo-terminals, so no quillmate-sim to find behind one: only the declared list counts.
bool playedBySimulator(const std::string&, const std::filesystem::path&) { return false; }

std::string localEntryProblem(const std::string& entry) {
    const auto com = declaredComNumber(entry);
    if (!com)
        return std::string(kSimulatedPortsVariable) + " names \"" + entry +
               "\", which is not a COM port: name each as COM1 to COM255, separated by ';'";
    if (isUsbSerialPortNow(*com))
        return std::string(kSimulatedPortsVariable) + " names COM" + std::to_string(*com) +
               ", a USB serial device: only a simulated receiver may be declared";
    return {};
}

// A COM number declared before a receiver was plugged in may name that receiver by now.
bool mayBeSimulatedReceiverNow(const std::string& devicePath) {
    const auto com = comNumberOfName(portName(devicePath));
    return com && !isUsbSerialPortNow(*com);
}

std::optional<int> declaredComPresent(const std::string& entry) {
    const auto com = declaredComNumber(entry);
    if (!com || isUsbSerialPortNow(*com)) return std::nullopt;
    return com;
}

// Without pseudo-terminals only the declared ports count, and of those only the ones that
// are not a USB serial device now: a receiver plugged in since may have taken the number.
std::vector<int> SimulatedReceiverScan::present() {
    std::vector<int> coms;
    addDeclaredComsPresent(coms);
    return coms;
}

}  // namespace quillmate
