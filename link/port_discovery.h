#pragma once
#include "link/session_context.h"

namespace quillmate {

// The COM number to open: the one picked in the selector, or under Auto the first
// receiver in the serial-device map (USBSER000..009 before VCP0..9); -1 when none.
// Sets portDeviceName to the device name it was found under (empty when picked by hand).
int discoverPort(SessionContext& context);

}  // namespace quillmate
