/*
 * Picks the kind of port from the target: Auto and COM numbers share the system's port, which
 * learns its index only at open.
 */
#include "link/port_for_target.h"

#include "link/network/network_serial_port.h"
#include "link/system_ports.h"

namespace quillmate {

std::unique_ptr<SystemPort> makePortFor(const PortTarget& target, std::function<bool()> quitAsked) {
    if (target.opensByIndex()) return makeSystemPort();
    if (const std::string* device = target.devicePath()) return makeDevicePort(*device);
    return makeNetworkPort(*target.networkAddress(), std::move(quitAsked));
}

}  // namespace quillmate
