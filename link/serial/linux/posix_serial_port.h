#pragma once
// The serial port on Linux and other POSIX systems: a tty device opened non-blocking, with
// an exclusive flock, raw termios (8N1, CLOCAL, no flow control, VMIN 1 / VTIME 0) and exact
// rates through termios2. A read takes what the kernel has and never blocks (a read of 0
// means the device is gone). What the kernel does not take of a write at once waits in this
// port's own transmit queue and is pushed out from every later call and every wait, which
// poll for POLLIN/POLLOUT. EIO, POLLHUP or POLLERR mark the line gone: nothing is received
// from then on and writes fail, until close.
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/port/byte_queue.h"
#include "link/serial/linux/modem_lines.h"
#include "link/port/system_port.h"
#include "os/linux/unique_fd.h"

namespace quillmate {

class PosixSerialPort final : public SystemPort {
public:
    using DevicePathFor = std::function<std::optional<std::string>(int comNumber)>;

    // devicePathFor maps a COM number to its device file; the default is the COM table.
    // isSimulated tells, at each open, whether the device leads to a simulated receiver;
    // the default recognises quillmate-sim and QUILLMATE_SIMULATED_PORTS. modemLines drives
    // DTR and RTS; the default is the system's.
    explicit PosixSerialPort(DevicePathFor devicePathFor = {}, SimulatedReceiverCheck isSimulated = {},
                             ModemLines* modemLines = nullptr);
    ~PosixSerialPort() override;

    // From now on the port opens device whatever index it is given, and is named by it.
    void bindTo(std::string device);

    // Who else holds a device open ("" when no one): asked before each open, because opening a
    // tty raises DTR and RTS before the port's lock can refuse it, and root passes TIOCEXCL.
    using HolderOf = std::function<std::string(const std::string& device)>;
    void refuseDevicesHeldBy(HolderOf holderOf) { holderOf_ = std::move(holderOf); }
    // Who holds the lock on a device the lock refused ("" when not known), so the reason
    // the open failed can name it.
    void nameLockHoldersWith(HolderOf lockHolderOf) { lockHolderOf_ = std::move(lockHolderOf); }

    int open(int index, int receiveQueueSize, int transmitQueueSize) override;
    int close() override;
    int setBaud(unsigned rate) override;
    int setWriteNoWait(int on) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* buffer, int largestCount) override;
    int bytesWaiting() override;
    int clearReceive() override;
    int discardOutput() override;
    void waitForInput(std::uint32_t ms) override;
    void idle(std::uint32_t ms) override;
    bool reachesSimulatedReceiver() const override;

    // Why the last open failed (an errno value, 0 if it did not), for a person-readable hint.
    int lastOpenError() const { return lastOpenError_; }
    std::string openProblem() const override;
    bool lastOpenFoundBusy() const override { return lastOpenError_ == EBUSY; }
    std::string busyHolder() const override { return busyHolder_; }
    // The device file of the last open, whether it succeeded or not.
    std::string devicePath() const override { return devicePath_; }
    bool lineGone() const override { return lineGone_; }
    std::string boundAddress() const override { return boundDevice_; }

private:
    bool isOpen() const { return static_cast<bool>(fd_); }
    void pullReceived();
    void pushTransmitQueue();
    void markLineGone();
    // close's two steps: what is still queued goes out at the session's rate (bounded), then
    // the line is left at that rate with only the found settings that can never send a byte to
    // the device (no echo, no output processing, no flow control).
    void drainOutput();
    void leaveLineAsTheSessionLeftIt();
    std::size_t receivedCount() const { return rxQueue_.size(); }
    std::size_t pendingTransmit() const { return txQueue_.size(); }

    DevicePathFor devicePathFor_;
    SimulatedReceiverCheck isSimulated_;
    ModemLines& modemLines_;
    std::string boundDevice_;  // empty: opens by index
    HolderOf holderOf_;
    HolderOf lockHolderOf_;
    std::string busyHolder_;  // who held the device the last open found busy, where known
    UniqueFd fd_;
    std::string devicePath_;
    int lastOpenError_ = 0;
    int writeNoWait_ = 0;
    bool lineGone_ = false;
    bool simulatedReceiver_ = false;
    termios savedSettings_{};  // as found at open; close puts back what can never send a byte
    std::size_t transmitCapacity_ = 0;
    ByteQueue rxQueue_;
    ByteQueue txQueue_;
};

}  // namespace quillmate
