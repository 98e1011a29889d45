/*
 * Tries three routes in turn: a target with its own lookup, a port picked by hand (or no selection
 * at all), then the automatic search of the device map. Each route also sets or clears the line's
 * device name.
 */
#include "runtime/session_port.h"

#include "link/discovery/port_discovery.h"
#include "link/serial/system_ports.h"

namespace quillmate {

std::optional<PortTarget> discoverPort(SessionContext& context, std::string& problem) {
    const std::optional<PortTarget> selected = context.selector.selected();
    if (selected && selected->transport() && selected->transport()->findIn) {
        // Cleared before the lookup, so that a failed one leaves no name from an earlier port.
        context.line.deviceNamed({});
        const auto found = selected->transport()->findIn(selected->name(), listSerialPorts(), problem);
        if (!found) return std::nullopt;
        context.line.deviceNamed(receiverDeviceName(context.deviceMap, found->com));
        return PortTarget::comPort(found->com);
    }
    if (!selected || !selected->isAutomatic()) {
        context.line.deviceNamed({});
        return selected;
    }
    std::string deviceName = context.line.portDeviceName();
    const int com = findReceiver(context.deviceMap, deviceName);
    context.line.deviceNamed(std::move(deviceName));
    if (com < 1) return std::nullopt;
    return PortTarget::comPort(com);
}

}  // namespace quillmate
