#pragma once
// What the many-receiver modes (--all, --watch) take for receivers: the USB serial devices
// Auto would consider, then the simulated receivers present (pseudo-terminals quillmate-sim
// plays, ports declared in QUILLMATE_SIMULATED_PORTS). Auto itself keeps to the USB ones.
#include <vector>

#include "link/discovery/serial_device_map.h"
#include "link/discovery/simulated_receiver_scan.h"

namespace quillmate::cli {

// The COM numbers, each once, USB ones first.
std::vector<int> receiversPresent(SerialDeviceMap& map, SimulatedReceiverScan& simulated);

}  // namespace quillmate::cli
