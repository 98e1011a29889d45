#pragma once
// The window's platform on a real serial port, optionally behind a wire trace: the same for
// every toolkit, with the platform's own port and device map.
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app/window_session.h"
#include "link/clock.h"
#include "link/tracing_serial_port.h"
#include "link/utc_time.h"

namespace quillmate::app {

template <typename Port, typename DeviceMap>
class RealPlatform {
public:
    // With a trace path, every session's bytes are also appended to that file.
    // header is the trace's first remark (the program and its images).
    RealPlatform(const std::string& tracePath, std::string_view header) : tracePath_(tracePath) {
        if (!tracePath.empty()) {
            trace_.open(tracePath, std::ios::app);
            if (trace_) traced_.emplace(port_, clock_, trace_, std::string(header) + "; started " + utcNow());
        }
        // Only now: the sessions' port is the tracing one when there is a trace.
        platform_.emplace(Platform{line(), clock_, map_, [this] { return port_.openProblem(); }});
    }
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    // Empty when the window may use it; otherwise why not (the trace's file cannot be written).
    std::string problem() const {
        return tracePath_.empty() || traced_ ? std::string() : "Cannot write the trace to " + tracePath_;
    }
    const Platform& platform() const { return *platform_; }

private:
    SerialPort& line() { return traced_ ? static_cast<SerialPort&>(*traced_) : port_; }

    std::string tracePath_;
    Port port_;
    SteadyClock clock_;
    std::ofstream trace_;
    std::optional<TracingSerialPort> traced_;
    DeviceMap map_;
    std::optional<Platform> platform_;
};

}  // namespace quillmate::app
