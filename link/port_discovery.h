#pragma once
#include <vector>

#include "link/session_context.h"

namespace quillmate {

// The COM number to open: the one picked in the selector, or under Auto the first
// receiver in the serial-device map (USBSER000..009 before VCP0..9); -1 when none.
// Sets portDeviceName to the device name it was found under (empty when picked by hand).
int discoverPort(SessionContext& context);

// Every COM number the map shows as a receiver candidate (USBSER00x, then VCPx), in that
// order: what --all runs on.
std::vector<int> receiverCandidates(SerialDeviceMap& map);

// The same lookup on its own: the COM number, and the device name it was found under.
int discoverPort(int selectedIndex, SerialDeviceMap& map, std::string& deviceName);

}  // namespace quillmate
