#pragma once
// The simulated receiver in process but in real time: what `quillmate-cli --simulate` talks
// to where there are no pseudo-terminals (Windows). Its virtual clock follows the steady
// clock, and its waits sleep for real until the receiver's next byte or the end of the wait,
// so the session runs at the line's real speed.
#include <chrono>
#include <functional>

#include "link/port/forwarding_serial_port.h"
#include "sim/sim_port.h"

namespace quillmate::sim {

class PacedSimPort final : public ForwardingSerialPort {
public:
    // sleep: how the waits sleep for real (the system's, sleepFor); realTime: the time since
    // the port was made (the steady clock's). Tests give both to play a late wake.
    using Sleep = std::function<void(std::chrono::nanoseconds)>;
    using RealTime = std::function<Nanos()>;
    explicit PacedSimPort(ReceiverConfig config, Sleep sleep = {}, RealTime realTime = {});

    int open(int index, int receiveQueueSize, int transmitQueueSize) override;
    int close() override;
    int setBaud(unsigned rate) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* buffer, int largestCount) override;
    int bytesWaiting() override;
    int clearReceive() override;
    int discardOutput() override;
    void waitForInput(std::uint32_t ms) override;
    void idle(std::uint32_t ms) override;

    const Receiver& receiver() const { return receiver_; }

private:
    Nanos realNow() const;
    void catchUp() { clock_.advanceTo(realNow()); }

    std::chrono::steady_clock::time_point start_;
    Sleep sleep_;
    RealTime realTime_;
    VirtualClock clock_;
    Receiver receiver_;
    SimPort port_;  // the port the base hands calls on to: bound before it is built, used after
};

}  // namespace quillmate::sim
