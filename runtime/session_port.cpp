#include "runtime/session_port.h"

#include "link/port_discovery.h"

namespace quillmate {

int discoverPort(SessionContext& context) {
    std::string deviceName = context.line.portDeviceName();
    const int com = discoverPort(context.selector.selectedIndex(), context.deviceMap, deviceName);
    context.line.deviceNamed(std::move(deviceName));
    return com;
}

}  // namespace quillmate
