#pragma once
// The system's port, or for one session a port on another machine: what the window runs on,
// whose selector also takes a typed rfc2217:// address.
#include <functional>
#include <memory>
#include <optional>

#include "link/forwarding_serial_port.h"
#include "link/network/network_address.h"
#include "link/port_target.h"
#include "link/system_port.h"

namespace quillmate {

class SelectablePort final : public ForwardingPort<SystemPort> {
public:
    using NetworkPortMaker = std::function<std::unique_ptr<SystemPort>(const NetworkAddress&)>;

    // makeNetwork makes the port for an address; the default is makeNetworkPort.
    explicit SelectablePort(std::unique_ptr<SystemPort> local, NetworkPortMaker makeNetwork = {});

    // Before a session: a port on another machine for its address, the system's own for any
    // other. Ignored while a port is open.
    void choose(const PortTarget& target);

    std::string devicePath() const override { return current().devicePath(); }
    std::string openProblem() const override { return current().openProblem(); }
    bool lastOpenFoundBusy() const override { return current().lastOpenFoundBusy(); }

private:
    const SystemPort& current() const { return network_ ? *network_ : *local_; }

    std::unique_ptr<SystemPort> local_;
    NetworkPortMaker makeNetwork_;
    std::unique_ptr<SystemPort> network_;
};

}  // namespace quillmate
