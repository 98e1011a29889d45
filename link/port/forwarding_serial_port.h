#pragma once
// A port that stands in front of another and hands every call on to it. Decorators (a trace,
// pacing, a recorder) derive from it and override only what they change.
#include "link/port/serial_port.h"

namespace quillmate {

// Interface is SerialPort or one of its refinements (SystemPort).
template <typename Interface = SerialPort>
class ForwardingPort : public Interface {
public:
    int open(int index, int receiveQueueSize, int transmitQueueSize) override {
        return inner_->open(index, receiveQueueSize, transmitQueueSize);
    }
    int close() override { return inner_->close(); }
    int setBaud(unsigned rate) override { return inner_->setBaud(rate); }
    int setWriteNoWait(int on) override { return inner_->setWriteNoWait(on); }
    int write(const std::uint8_t* bytes, int count) override { return inner_->write(bytes, count); }
    int read(std::uint8_t* buffer, int largestCount) override { return inner_->read(buffer, largestCount); }
    int bytesWaiting() override { return inner_->bytesWaiting(); }
    int clearReceive() override { return inner_->clearReceive(); }
    int discardOutput() override { return inner_->discardOutput(); }
    void waitForInput(std::uint32_t ms) override { inner_->waitForInput(ms); }
    void idle(std::uint32_t ms) override { inner_->idle(ms); }
    bool lineGone() const override { return inner_->lineGone(); }
    void annotate(std::string_view remark) override { inner_->annotate(remark); }
    std::string boundAddress() const override { return inner_->boundAddress(); }
    bool reachesSimulatedReceiver() const override { return inner_->reachesSimulatedReceiver(); }
    bool reachesOverNetwork() const override { return inner_->reachesOverNetwork(); }
    std::uint32_t roundTripMs() const override { return inner_->roundTripMs(); }
    std::string takeNotice() override { return inner_->takeNotice(); }

protected:
    explicit ForwardingPort(SerialPort& inner) : inner_(&inner) {}
    SerialPort& inner() { return *inner_; }
    const SerialPort& inner() const { return *inner_; }
    // Hands the calls on to another port from now on.
    void forwardTo(SerialPort& inner) { inner_ = &inner; }

private:
    SerialPort* inner_;
};

using ForwardingSerialPort = ForwardingPort<SerialPort>;

}  // namespace quillmate
