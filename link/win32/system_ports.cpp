/*
 * Picks the Win32 classes behind the SystemPort and SerialDeviceMap interfaces; the caller owns
 * the object and need not name its class.
 */
#include "link/system_ports.h"

#include "link/win32/win32_serial_device_map.h"
#include "link/win32/win32_serial_port.h"

namespace quillmate {

std::unique_ptr<SystemPort> makeSystemPort(SystemPort::SimulatedReceiverCheck isSimulated) {
    return std::make_unique<Win32SerialPort>(std::move(isSimulated));
}

std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap() { return std::make_unique<Win32SerialDeviceMap>(); }

}  // namespace quillmate
