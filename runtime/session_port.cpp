/*
 * Turns the selector's choice into a port target, searching the device map only under Auto.
 */
#include "runtime/session_port.h"

#include "link/discovery/port_discovery.h"

namespace quillmate {

std::optional<PortTarget> discoverPort(SessionContext& context) {
    const std::optional<PortTarget> selected = context.selector.selected();
    // No selection at all also returns here, as nullopt, with the remembered name cleared.
    if (!selected || !selected->isAutomatic()) {
        context.line.deviceNamed({});
        return selected;
    }
    std::string deviceName = context.line.portDeviceName();
    const int com = findReceiver(context.deviceMap, deviceName);
    context.line.deviceNamed(std::move(deviceName));
    // COM numbers start at 1, so 0 or less means none found.
    if (com < 1) return std::nullopt;
    return PortTarget::comPort(com);
}

}  // namespace quillmate
