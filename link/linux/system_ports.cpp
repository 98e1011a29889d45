#include "link/system_ports.h"

#include <filesystem>

#include "link/linux/linux_serial_device_map.h"
#include "link/linux/open_files.h"
#include "link/linux/port_list.h"
#include "link/posix/posix_serial_port.h"

namespace quillmate {

std::unique_ptr<SystemPort> makeSystemPort(SystemPort::SimulatedReceiverCheck isSimulated) {
    auto port = std::make_unique<PosixSerialPort>(PosixSerialPort::DevicePathFor{}, std::move(isSimulated));
    port->refuseDevicesHeldBy([](const std::string& device) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(device, error);
        // Absent: the open says so. A pseudo-terminal's slave is asked about like any tty:
        // a program on it (ser2net, a terminal) is a second user of whatever plays its master.
        if (error) return std::string();
        return holderOf(real, "/proc");
    });
    port->nameLockHoldersWith([](const std::string& device) { return lockHolderOf(device, "/proc"); });
    return port;
}

std::unique_ptr<SystemPort> makeDevicePort(const std::string& devicePath, SystemPort::SimulatedReceiverCheck isSimulated) {
    std::unique_ptr<SystemPort> port = makeSystemPort(std::move(isSimulated));
    static_cast<PosixSerialPort&>(*port).bindTo(devicePath);  // made just above
    return port;
}

std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap() { return std::make_unique<LinuxSerialDeviceMap>(); }

std::vector<ListedPort> listSerialPorts() { return listSerialPorts(SystemRoots{}); }

}  // namespace quillmate
