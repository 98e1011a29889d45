#pragma once
// The serial port on Windows, over the Win32 communications API: \\.\COMn opened
// exclusively and overlapped; the whole line set-up (8N1, every kind of flow control off,
// DTR and RTS held off in the settings themselves) applied on every rate change. A read
// takes what has arrived, sized by the bytes waiting, and never blocks. What a write hands
// over goes out through one overlapped write at a time; the rest waits, in order, in this
// port's own transmit queue and is pushed out from every later call and every wait. A wait
// for input is an overlapped one-byte read with a total time-out: it sleeps until a byte
// comes or the time passes, and the byte joins this port's own receive queue.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/port/byte_queue.h"
#include "link/port/system_port.h"
#include "os/win32/unique_handle.h"

namespace quillmate {

// The system's calls that read and write a port's settings. Tests record what is written.
class CommSettingsCalls {
public:
    virtual ~CommSettingsCalls() = default;
    virtual BOOL getState(HANDLE port, DCB* dcb) { return GetCommState(port, dcb); }
    virtual BOOL setState(HANDLE port, DCB* dcb) { return SetCommState(port, dcb); }
    virtual BOOL getTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) { return GetCommTimeouts(port, timeouts); }
    virtual BOOL setTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) { return SetCommTimeouts(port, timeouts); }
};

class Win32SerialPort final : public SystemPort {
public:
    // isSimulated tells, at each open, whether the port ("COM7") leads to a simulated
    // receiver; the default reads QUILLMATE_SIMULATED_PORTS. settings reads and writes the
    // port's settings; the default is the system's.
    explicit Win32SerialPort(SimulatedReceiverCheck isSimulated = {}, CommSettingsCalls* settings = nullptr);
    ~Win32SerialPort() override;

    // From now on the port opens the device \\.\name whatever index it is given, and is named by it.
    void bindTo(std::string name) { boundName_ = std::move(name); }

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
    bool lineGone() const override { return lineGone_; }
    std::string boundAddress() const override { return boundName_; }
    bool reachesSimulatedReceiver() const override { return port_ && simulatedReceiver_; }

    // Why the last open failed (a Win32 error code, 0 if it did not).
    DWORD lastOpenError() const { return lastOpenError_; }
    // The port's name ("COM7") and why it would not open.
    std::string devicePath() const override { return portName_; }
    std::string openProblem() const override;
    bool lastOpenFoundBusy() const override {
        return lastOpenError_ == ERROR_ACCESS_DENIED || lastOpenError_ == ERROR_SHARING_VIOLATION;
    }

private:
    bool configure(unsigned rate);
    void setReadTimeout(DWORD totalMs);
    int kernelWaiting();
    void pullReceived();
    void pushTransmitQueue();
    bool writeInFlight();
    void markLineGone();
    // What is still queued goes out at the session's rate before close lets go (bounded).
    void drainOutput();
    std::size_t receivedCount() const { return rxQueue_.size(); }

    SimulatedReceiverCheck isSimulated_;
    CommSettingsCalls ownSettings_;
    CommSettingsCalls& settings_;
    COMMTIMEOUTS foundTimeouts_{};    // as found at open, put back at close
    bool foundTimeoutsKnown_ = false;
    unsigned currentRate_ = 0;
    UniqueHandle port_;
    UniqueHandle readEvent_;
    UniqueHandle writeEvent_;
    OVERLAPPED writeOverlapped_{};
    std::vector<std::uint8_t> writing_;  // the bytes of the write in flight
    bool writePending_ = false;
    std::string boundName_;  // empty: opens by index
    std::string portName_;
    DWORD lastOpenError_ = 0;
    DWORD readTimeout_ = MAXDWORD;
    int writeNoWait_ = 0;
    bool lineGone_ = false;
    bool simulatedReceiver_ = false;
    ByteQueue rxQueue_;
    ByteQueue txQueue_;
};

}  // namespace quillmate
