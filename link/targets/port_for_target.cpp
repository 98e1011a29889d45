#include "link/targets/port_for_target.h"

#include "link/serial/system_ports.h"

namespace quillmate {

std::unique_ptr<SystemPort> makePortFor(const PortTarget& target, std::function<bool()> quitAsked) {
    if (const Transport* transport = target.transport()) return transport->makePort(target.name(), std::move(quitAsked));
    if (const std::string* device = target.devicePath()) return makeDevicePort(*device);
    // A built-in receiver comes with a port of its own: on the system's it opens nothing.
    return makeSystemPort();
}

}  // namespace quillmate
