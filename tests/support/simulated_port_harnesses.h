#pragma once
// The simulated receiver's ports as harnesses of the port contract (port_contract.h), on
// every platform.
#include "sim/paced_sim_port.h"
#include "sim/sim_port.h"
#include "support/port_contract.h"

namespace quillmate::testing {

// The simulated receiver speaks only its own protocol: there is no plain peer to hand bytes
// to, so the rules about data are the session tests' to check against it.
struct InProcessSimulated {
    static constexpr std::string_view kName = "the in-process simulated port";
    sim::VirtualClock clock;
    sim::Receiver receiver{sim::ReceiverConfig{}};
    sim::SimPort sim{receiver, clock};
    SerialPort& port() { return sim; }
    int openIndex() const { return 64; }
    bool hasRawPeer() const { return false; }
    std::string noRawPeerReason() const { return "the simulated receiver has no plain peer: it answers only its protocol"; }
    void peerSends(const std::vector<std::uint8_t>&) {}
    std::vector<std::uint8_t> peerTakes(std::size_t) { return {}; }
};

struct PacedSimulated : InProcessSimulated {
    static constexpr std::string_view kName = "the paced simulated port";
    sim::PacedSimPort paced{sim::ReceiverConfig{}};
    SerialPort& port() { return paced; }
};

}  // namespace quillmate::testing
