#include "link/serial/system_ports.h"

#include "link/serial/win32/win32_serial_port.h"

namespace quillmate {

std::unique_ptr<SystemPort> makeSystemPort(SystemPort::SimulatedReceiverCheck isSimulated) {
    return std::make_unique<Win32SerialPort>(std::move(isSimulated));
}

// Windows names every port by its COM number, so no port target leads here from a person's
// text; a bound port opens its name as a device all the same.
std::unique_ptr<SystemPort> makeDevicePort(const std::string& devicePath, SystemPort::SimulatedReceiverCheck isSimulated) {
    auto port = std::make_unique<Win32SerialPort>(std::move(isSimulated));
    port->bindTo(devicePath);
    return port;
}

}  // namespace quillmate
