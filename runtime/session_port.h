#pragma once
// The port a session opens, looked up at each Start as the selector and the system show it.
#include <optional>

#include "link/port_target.h"
#include "runtime/session_context.h"

namespace quillmate {

// The port to open: the one picked in the selector, or under Auto the first receiver in the
// serial-device map (USBSER000..009 before VCP0..9); nothing when none. Keeps the device name
// Auto found it under as the line's (empty when picked by hand).
std::optional<PortTarget> discoverPort(SessionContext& context);

}  // namespace quillmate
