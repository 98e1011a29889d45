/*
 * Switches between the system's port, kept throughout, and a bound port that is replaced when the
 * target's name changes.
 */
#include "link/selectable_port.h"

#include "link/port_for_target.h"

namespace quillmate {

// The base is initialized first, while the parameter still owns the port; the move into local_
// leaves the object where it is.
SelectablePort::SelectablePort(std::unique_ptr<SystemPort> local, PortMaker makeBound)
    : ForwardingPort(*local),
      local_(std::move(local)),
      makeBound_(makeBound ? std::move(makeBound) : PortMaker([](const PortTarget& target) { return makePortFor(target); })) {}

void SelectablePort::choose(const PortTarget& target) {
    // A session on the port it leaves would lose its line.
    if (inner().bytesWaiting() != SerialPort::kNotOpen) return;
    if (target.isAutomatic() || target.comNumber()) {
        bound_.reset();
        forwardTo(*local_);
        return;
    }
    if (bound_ && bound_->boundAddress() == target.name()) return;
    bound_ = makeBound_(target);
    forwardTo(*bound_);
}

}  // namespace quillmate
