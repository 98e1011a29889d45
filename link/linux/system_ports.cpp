#include "link/system_ports.h"

#include "link/linux/linux_serial_device_map.h"
#include "link/linux/port_list.h"
#include "link/posix/posix_serial_port.h"

namespace quillmate {

std::unique_ptr<SystemPort> makeSystemPort(SystemPort::SimulatedReceiverCheck isSimulated) {
    return std::make_unique<PosixSerialPort>(PosixSerialPort::DevicePathFor{}, std::move(isSimulated));
}

std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap() { return std::make_unique<LinuxSerialDeviceMap>(); }

std::vector<ListedPort> listSerialPorts() { return listSerialPorts(SystemRoots{}); }

}  // namespace quillmate
