#pragma once
#include <string>
#include <vector>

#include "link/discovery/serial_device_map.h"

namespace quillmate {

// Every COM number the map shows as a receiver candidate (USBSER00x, then VCPx), in that
// order: what --all runs on.
std::vector<int> receiverCandidates(SerialDeviceMap& map);

// Auto's lookup: the first receiver in the map (USBSER000..009 before VCP0..9), its COM
// number and the device name it was found under; -1 when there is none.
int findReceiver(SerialDeviceMap& map, std::string& deviceName);

// The name the map lists COM port com under among the receivers Auto looks at ("USBSER000"),
// as Auto names the one it finds; empty when it lists it under none of them.
std::string receiverDeviceName(SerialDeviceMap& map, int com);

}  // namespace quillmate
