#pragma once
// The window's way to a real receiver: the system's serial port (or, for a typed rfc2217://
// address, a port on another machine), behind a wire trace when one is asked for, and the
// system's device map. The same for every toolkit.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/window_session.h"
#include "link/clock.h"
#include "link/port_stack.h"
#include "link/selectable_port.h"
#include "link/write_hold.h"
#include "runtime/shared_write_hold.h"
#include "frontend/utc_time.h"

namespace quillmate::app {

class RealReceiverAccess {
public:
    // With a trace path, every session's bytes are also appended to that file. header is the
    // trace's first remark (the program and its images).
    // makeBound makes the port for a typed rfc2217:// address; the default is makePortFor.
    RealReceiverAccess(std::unique_ptr<SystemPort> port, std::unique_ptr<SerialDeviceMap> map,
                       const std::string& tracePath, std::string_view header,
                       SelectablePort::PortMaker makeBound = {})
        : tracePath_(tracePath),
          stack_(std::make_unique<SelectablePort>(std::move(port), std::move(makeBound)), clock_, tracePath,
                 PortStack::TraceFile::append, std::string(header) + "; started " + utcNow()),
          map_(std::move(map)),
          access_{stack_.line(), clock_, *map_, [this] { return stack_.systemPort().openProblem(); },
                  [this](const PortTarget& target, std::function<bool()> quitAsked) {
                      static_cast<SelectablePort&>(stack_.systemPort()).choose(target, std::move(quitAsked));
                  },
                  &writeHold_} {}
    RealReceiverAccess(const RealReceiverAccess&) = delete;
    RealReceiverAccess& operator=(const RealReceiverAccess&) = delete;

    // Empty when the window may use it; otherwise why not (the trace's file cannot be written).
    std::string problem() const {
        return stack_.traceUnopened() ? "Cannot write the trace to " + tracePath_ : std::string();
    }
    const ReceiverAccess& access() const { return access_; }

private:
    std::string tracePath_;
    SteadyClock clock_;
    PortStack stack_;
    std::unique_ptr<SerialDeviceMap> map_;
    // Shared by every Start: why the system gives no hold is said once.
    const std::unique_ptr<WriteHold> systemHold_ = makeSystemWriteHold();
    SharedWriteHold writeHold_{*systemHold_};
    ReceiverAccess access_;
};

}  // namespace quillmate::app
