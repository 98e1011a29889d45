#pragma once
// The window's way to a real receiver: the system's serial port (or, for a typed rfc2217://
// address, a port on another machine), the system's device map, the wire trace when one is
// asked for, and what on this computer would disturb a re-flash. The same for every toolkit.
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/window_session.h"
#include "link/port/clock.h"
#include "link/targets/selectable_port.h"
#include "os/write_hold.h"
#include "runtime/shared_write_hold.h"

namespace quillmate::app {

class RealReceiverAccess {
public:
    // With a trace path, every session's bytes are also appended to that file. header is the
    // trace's first remark (the program and its images).
    // makeBound makes the port for a typed rfc2217:// address; the default is makePortFor.
    RealReceiverAccess(std::unique_ptr<SystemPort> port, std::unique_ptr<SerialDeviceMap> map,
                       const std::string& tracePath, std::string_view header,
                       SelectablePort::PortMaker makeBound = {})
        : port_(std::move(port), std::move(makeBound)),
          map_(std::move(map)),
          access_{port_, clock_, *map_, [this] { return port_.openProblem(); },
                  [this](const PortTarget& target, std::function<bool()> quitAsked) {
                      port_.choose(target, std::move(quitAsked));
                  },
                  &writeHold_,
                  {tracePath, PortStack::TraceFile::append, std::string(header)},
                  systemUnsafeNotices} {}
    RealReceiverAccess(const RealReceiverAccess&) = delete;
    RealReceiverAccess& operator=(const RealReceiverAccess&) = delete;

    // Empty when the window may use it; otherwise why not (the trace's file cannot be written).
    std::string problem() const {
        const std::string& path = access_.trace.path;
        return path.empty() || std::ofstream(path, std::ios::app) ? std::string() : "Cannot write the trace to " + path;
    }
    const ReceiverAccess& access() const { return access_; }

private:
    SteadyClock clock_;
    SelectablePort port_;
    std::unique_ptr<SerialDeviceMap> map_;
    // Shared by every Start: why the system gives no hold is said once.
    const std::unique_ptr<WriteHold> systemHold_ = makeSystemWriteHold();
    SharedWriteHold writeHold_{*systemHold_};
    ReceiverAccess access_;
};

}  // namespace quillmate::app
