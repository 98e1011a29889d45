#pragma once
// The simulated receiver attached in-process, behind the serial port seam, in virtual time:
// every wait moves the clock straight to the next byte the receiver delivers.
#include <deque>

#include "link/port/serial_port.h"
#include "sim/receiver.h"
#include "sim/virtual_clock.h"

namespace quillmate::sim {

class SimPort final : public SerialPort {
public:
    SimPort(Receiver& receiver, VirtualClock& clock) : receiver_(receiver), clock_(clock) {}

    int open(int index, int receiveQueueSize, int transmitQueueSize) override;
    int close() override;
    int setBaud(unsigned rate) override;
    int setWriteNoWait(int on) override { return on; }
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* buffer, int largestCount) override;
    int bytesWaiting() override;
    int clearReceive() override;
    int discardOutput() override;
    void waitForInput(std::uint32_t ms) override;
    void idle(std::uint32_t ms) override;
    bool lineGone() const override { return receiver_.unplugged(clock_.now()); }
    bool reachesSimulatedReceiver() const override { return open_ && !receiver_.settings().pretendRealHardware; }

    bool isOpen() const { return open_; }
    unsigned rate() const { return rate_; }
    int opens() const { return opens_; }

private:
    // Moves the bytes that have come in from the line into the port's receive queue, as
    // heard at the port's rate in force now.
    void hearArrivedBytes();
    std::size_t arrived();

    Receiver& receiver_;
    VirtualClock& clock_;
    bool open_ = false;
    unsigned rate_ = 19200;
    int opens_ = 0;
    std::deque<std::uint8_t> heard_;
};

}  // namespace quillmate::sim
