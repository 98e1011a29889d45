/*
 * Puts an optional trace in front of an owned port: a session runs on line(), and the trace checks
 * report whether what was written reached the file.
 */
#include "link/targets/port_stack.h"

namespace quillmate {

PortStack::PortStack(std::unique_ptr<SystemPort> port, Clock& clock, const std::string& tracePath, TraceFile mode,
                     std::string_view header)
    : port_(std::move(port)), tracePath_(tracePath) {
    if (tracePath.empty()) return;
    file_.open(tracePath, mode == TraceFile::append ? std::ios::app : std::ios::trunc);
    if (file_) trace_.emplace(*port_, clock, file_, header);
}

// The trace works on the port and the file, so it goes while both still exist.
PortStack::~PortStack() { trace_.reset(); }

SerialPort& PortStack::line() { return trace_ ? static_cast<SerialPort&>(*trace_) : *port_; }

bool PortStack::finishTrace(std::string_view lastRemark) {
    if (tracePath_.empty()) return true;
    if (!trace_) return false;
    trace_->annotate(lastRemark);
    trace_.reset();  // its last reads go to the file
    // Flushed before the state is read, since a full disk may show only when buffered bytes are
    // written.
    file_.flush();
    return static_cast<bool>(file_);
}

bool PortStack::traceWrittenSoFar() {
    if (tracePath_.empty()) return true;
    if (!trace_) return false;
    file_.flush();
    return static_cast<bool>(file_);
}

}  // namespace quillmate
