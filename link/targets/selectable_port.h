#pragma once
// The system's port, or for one session a port bound to its own address or device: what the
// window runs on, whose selector also takes a typed device path or address of a transport.
#include <functional>
#include <memory>
#include <optional>

#include "link/port/forwarding_serial_port.h"
#include "link/targets/port_target.h"
#include "link/port/system_port.h"

namespace quillmate {

class SelectablePort final : public ForwardingPort<SystemPort> {
public:
    using QuitAsked = std::function<bool()>;
    using PortMaker = std::function<std::unique_ptr<SystemPort>(const PortTarget&, QuitAsked)>;

    // makeBound makes the port for a target with an address of its own; the default is
    // makePortFor.
    explicit SelectablePort(std::unique_ptr<SystemPort> local, PortMaker makeBound = {});

    // Before a session: the system's own port for Auto and COM ports, which it opens by index;
    // a port of its own for any other target, whose open ends early once quitAsked says so.
    // Ignored while a port is open.
    void choose(const PortTarget& target, QuitAsked quitAsked = {});

    std::string devicePath() const override { return current().devicePath(); }
    std::string openProblem() const override { return current().openProblem(); }
    bool lastOpenFoundBusy() const override { return current().lastOpenFoundBusy(); }
    std::string busyHolder() const override { return current().busyHolder(); }

private:
    const SystemPort& current() const { return bound_ ? *bound_ : *local_; }

    std::unique_ptr<SystemPort> local_;
    PortMaker makeBound_;
    std::unique_ptr<SystemPort> bound_;
};

}  // namespace quillmate
