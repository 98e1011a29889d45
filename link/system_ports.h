#pragma once
// The platform's factory: its serial port, its serial-device map and its port listing. Each
// platform defines these in link/<platform>/system_ports.cpp; nothing else names a
// platform's classes.
#include <memory>
#include <vector>

#include "link/discovery/port_list.h"
#include "link/discovery/serial_device_map.h"
#include "link/system_port.h"

namespace quillmate {

// The serial port. isSimulated tells at each open whether the device leads to a simulated
// receiver; the default recognises quillmate-sim and QUILLMATE_SIMULATED_PORTS.
std::unique_ptr<SystemPort> makeSystemPort(SystemPort::SimulatedReceiverCheck isSimulated = {});
std::unique_ptr<SerialDeviceMap> makeSerialDeviceMap();
std::vector<ListedPort> listSerialPorts();

}  // namespace quillmate
