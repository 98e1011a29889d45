#include "link/discovery/win32/port_list.h"

#include <algorithm>


namespace quillmate {
namespace {

std::string kindOf(const std::string& device) {
    if (device.find("USBSER") != std::string::npos) return "USB ACM";
    if (device.find("VCP") != std::string::npos) return "USB serial";
    if (device.find("Serial") != std::string::npos) return "built-in";
    return "serial";
}

}  // namespace

// Windows lists its serial ports in the registry's serial-device map. Whether a port is free
// is not asked: only an open tells, and the driver may raise the modem lines at an open (the
// listing runs at every look of the station; --check asks, once, when told to).
std::vector<ListedPort> listSerialPorts(const RegistryRoots& roots) {
    std::vector<ListedPort> ports;
    const std::map<int, UsbSerialInstance> usb = usbInstancesByCom(roots.root, roots.deviceEnum);
    for (const SerialDeviceMapEntry& entry : serialDeviceMapEntries(roots.root, roots.serialDeviceMap)) {
        if (!entry.com) continue;
        ListedPort port{*entry.com, entry.name, kindOf(entry.name), {}, {}, {}, {}, {}, {}};  // the state: not told here
        if (const auto found = usb.find(*entry.com); found != usb.end()) {
            port.usbId = found->second.usbId;
            port.usbSerial = found->second.serial;
            port.usbLocation = found->second.location;
            // A USB device's driver may name its port as it likes (\Device\Silabser0).
            if (port.kind == "serial") port.kind = "USB serial";
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) { return a.com < b.com; });
    return ports;
}

std::vector<ListedPort> listSerialPorts() { return listSerialPorts(RegistryRoots{}); }

}  // namespace quillmate
