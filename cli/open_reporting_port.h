#pragma once
// A system port that says when its open is about to run and how it went: what a station
// counts as running (a port another program holds never runs), and what lets the local ports
// of one run wait until its network ports have opened.
#include <functional>
#include <memory>
#include <utility>

#include "link/port/forwarding_serial_port.h"
#include "link/port/system_port.h"

namespace quillmate::cli {

class OpenReportingPort final : public ForwardingPort<SystemPort> {
public:
    using BeforeOpen = std::function<void()>;
    using AfterOpen = std::function<void(bool opened)>;

    OpenReportingPort(std::unique_ptr<SystemPort> port, BeforeOpen beforeOpen, AfterOpen afterOpen)
        : ForwardingPort(*port), port_(std::move(port)), beforeOpen_(std::move(beforeOpen)), afterOpen_(std::move(afterOpen)) {}

    int open(int index, int receiveQueueSize, int transmitQueueSize) override {
        if (beforeOpen_) beforeOpen_();
        const int result = port_->open(index, receiveQueueSize, transmitQueueSize);
        if (afterOpen_) afterOpen_(result == 0);
        return result;
    }
    std::string devicePath() const override { return port_->devicePath(); }
    std::string openProblem() const override { return port_->openProblem(); }
    bool lastOpenFoundBusy() const override { return port_->lastOpenFoundBusy(); }
    std::string busyHolder() const override { return port_->busyHolder(); }

private:
    std::unique_ptr<SystemPort> port_;
    BeforeOpen beforeOpen_;
    AfterOpen afterOpen_;
};

}  // namespace quillmate::cli
