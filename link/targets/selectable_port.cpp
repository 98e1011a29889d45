/*
 * Switches the port that calls are forwarded to, between the owned system port and one made for a
 * target, only while the current one is not open.
 */
#include "link/targets/selectable_port.h"

#include "link/targets/port_for_target.h"

namespace quillmate {

// The base takes its reference before local is moved; the move hands over the pointer and leaves
// the port object where it is.
SelectablePort::SelectablePort(std::unique_ptr<SystemPort> local, PortMaker makeBound)
    : ForwardingPort(*local),
      local_(std::move(local)),
      makeBound_(makeBound ? std::move(makeBound) : PortMaker([](const PortTarget& target, QuitAsked quitAsked) {
          return makePortFor(target, std::move(quitAsked));
      })) {}

void SelectablePort::choose(const PortTarget& target, QuitAsked quitAsked) {
    // A session on the port it leaves would lose its line.
    if (inner().bytesWaiting() != SerialPort::kNotOpen) return;
    if (target.opensByIndex()) {
        bound_.reset();
        forwardTo(*local_);
        return;
    }
    // A port already bound to this address is kept.
    if (bound_ && bound_->boundAddress() == target.name()) return;
    bound_ = makeBound_(target, std::move(quitAsked));
    forwardTo(*bound_);
}

}  // namespace quillmate
