#pragma once
// How a port target opens: on the system's serial port, which opens COM ports by index, or on
// a port bound to a device outside the COM numbers or to an address, made by its transport.
#include <functional>
#include <memory>

#include "link/targets/port_target.h"
#include "link/port/system_port.h"

namespace quillmate {

// quitAsked, when given, ends an open that is still reaching a server.
std::unique_ptr<SystemPort> makePortFor(const PortTarget& target, std::function<bool()> quitAsked = {});

}  // namespace quillmate
