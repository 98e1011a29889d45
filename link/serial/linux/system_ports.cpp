#include "link/serial/system_ports.h"

#include <filesystem>

#include "link/discovery/linux/open_files.h"
#include "link/serial/linux/posix_serial_port.h"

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

}  // namespace quillmate
