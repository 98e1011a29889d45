#pragma once
// A serial-device map that lists just the simulated receiver as the first CDC-ACM device,
// USBSER000 = COM65 (/dev/ttyACM0 on Linux): what the window's screenshot and benchmark
// programs look it up by.
#include "link/discovery/serial_device_map.h"

namespace quillmate::sim {

class SimulatedDeviceMap final : public SerialDeviceMap {
public:
    bool open() override { return true; }
    bool hasEntry(std::string_view name) override { return name == "\\Device\\USBSER000"; }
    std::string readText(std::string_view name) override { return hasEntry(name) ? "COM65" : ""; }
    void close() override {}
};

}  // namespace quillmate::sim
