#pragma once
// The window's receiver played by the in-process simulated receiver in virtual time, found
// under Auto as USBSER000 = COM65: for the screenshot and benchmark programs.
#include "app/window_session.h"
#include "sim/sim_port.h"
#include "sim/simulated_device_map.h"

namespace quillmate::app {

struct SimulatedReceiverAccess {
    explicit SimulatedReceiverAccess(sim::ReceiverConfig config = {}) : receiver(std::move(config)) {}

    sim::VirtualClock clock;
    sim::Receiver receiver;
    sim::SimPort port{receiver, clock};
    sim::SimulatedDeviceMap map;
    ReceiverAccess access{port, clock, map};
};

}  // namespace quillmate::app
