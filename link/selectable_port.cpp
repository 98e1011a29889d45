#include "link/selectable_port.h"

#include "link/network/network_serial_port.h"

namespace quillmate {

SelectablePort::SelectablePort(std::unique_ptr<SystemPort> local, NetworkPortMaker makeNetwork)
    : ForwardingPort(*local), local_(std::move(local)), makeNetwork_(makeNetwork ? std::move(makeNetwork)
                                          : NetworkPortMaker([](const NetworkAddress& address) { return makeNetworkPort(address); })) {}

void SelectablePort::choose(const PortTarget& target) {
    // A session on the port it leaves would lose its line.
    if (inner().bytesWaiting() != SerialPort::kNotOpen) return;
    const NetworkAddress* address = target.networkAddress();
    if (!address) {
        network_.reset();
        forwardTo(*local_);
        return;
    }
    if (network_ && network_->devicePath() == address->text()) return;
    network_ = makeNetwork_(*address);
    forwardTo(*network_);
}

}  // namespace quillmate
