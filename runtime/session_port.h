#pragma once
// The port a session opens, looked up at each Start as the selector and the system show it.
#include "runtime/session_context.h"

namespace quillmate {

// The COM number to open: the one picked in the selector, or under Auto the first
// receiver in the serial-device map (USBSER000..009 before VCP0..9); -1 when none.
// Keeps the device name it was found under as the line's (empty when picked by hand).
int discoverPort(SessionContext& context);

}  // namespace quillmate
