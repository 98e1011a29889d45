#pragma once
#include <string>
#include <vector>

#include "link/discovery/serial_device_map.h"

namespace quillmate {

// Every COM number the map shows as a receiver candidate (USBSER00x, then VCPx), in that
// order: what --all runs on.
std::vector<int> receiverCandidates(SerialDeviceMap& map);

// The same lookup on its own: the COM number, and the device name it was found under.
int discoverPort(int selectedIndex, SerialDeviceMap& map, std::string& deviceName);

}  // namespace quillmate
