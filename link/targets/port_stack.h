#pragma once
// A session's line as the front-ends build it: the system's port, with a wire trace in front
// of it when one is asked for.
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/port/clock.h"
#include "link/port/system_port.h"
#include "link/port/tracing_serial_port.h"

namespace quillmate {

class PortStack {
public:
    enum class TraceFile { startAfresh, append };

    // An empty tracePath asks for no trace. header is the trace's first remark (what wrote
    // it, when, for which port).
    PortStack(std::unique_ptr<SystemPort> port, Clock& clock, const std::string& tracePath = {},
              TraceFile mode = TraceFile::startAfresh, std::string_view header = {});
    ~PortStack();
    PortStack(const PortStack&) = delete;
    PortStack& operator=(const PortStack&) = delete;

    // What a session runs on: the trace when there is one, else the port itself.
    SerialPort& line();
    SystemPort& systemPort() { return *port_; }
    // A trace was asked for and its file could not be opened.
    bool traceUnopened() const { return !tracePath_.empty() && !trace_; }
    // Ends the trace with a last remark and writes it out; false when a trace was asked for
    // and did not reach its file whole (a full disk, a vanished folder).
    bool finishTrace(std::string_view lastRemark);
    // Writes out what the trace holds and goes on; false when a trace was asked for and what
    // it was given so far did not reach its file whole.
    bool traceWrittenSoFar();

private:
    std::unique_ptr<SystemPort> port_;
    std::string tracePath_;
    std::ofstream file_;
    std::optional<TracingSerialPort> trace_;
};

}  // namespace quillmate
