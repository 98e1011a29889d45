#pragma once
// The port a session opens, looked up at each Start as the selector and the system show it.
#include <optional>
#include <string>

#include "link/targets/port_target.h"
#include "runtime/session_context.h"

namespace quillmate {

// The port to open: the one picked in the selector, or under Auto the first receiver in the
// serial-device map (USBSER000..009 before VCP0..9), or for an address of a receiver looked
// up at each open (usb:SERIAL) the COM port it is found on now; nothing when none, problem
// then saying why when there is more to say than that no port was found. Keeps the device
// name Auto (or the lookup) found it under as the line's (empty when picked by hand).
std::optional<PortTarget> discoverPort(SessionContext& context, std::string& problem);

}  // namespace quillmate
