#pragma once
// The platform's serial port, made by link/serial/<platform>/system_ports.cpp; nothing else
// names a platform's port class.
#include <memory>
#include <string>

#include "link/port/system_port.h"

namespace quillmate {

// The serial port. isSimulated tells at each open whether the device leads to a simulated
// receiver; the default recognises quillmate-sim and QUILLMATE_SIMULATED_PORTS.
std::unique_ptr<SystemPort> makeSystemPort(SystemPort::SimulatedReceiverCheck isSimulated = {});
// A serial port bound to one device that has no COM number: it opens devicePath whatever
// index it is given, with every check the system's port makes.
std::unique_ptr<SystemPort> makeDevicePort(const std::string& devicePath, SystemPort::SimulatedReceiverCheck isSimulated = {});

}  // namespace quillmate
