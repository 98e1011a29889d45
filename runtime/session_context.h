#pragma once
// What every stage of a session works on: the seams to the outside, the link's own state and
// the quit. What a stage learns (the bridge, the module, how the session ended) it returns
// as a value; the session keeps its record. Each session's thread has its own (the
// window one for all its Starts); tests make as many as they like.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <optional>

#include "link/port/clock.h"
#include "link/targets/port_target.h"
#include "link/discovery/serial_device_map.h"
#include "link/port/serial_port.h"
#include "os/write_hold.h"
#include "runtime/front_end.h"

namespace quillmate {

struct SessionServices {
    SerialPort& port;
    Clock& clock;
    EventPump& events;
    SessionLog& log;
    ProgressBar& progress;
    PortSelector& selector;
    SerialDeviceMap& deviceMap;
};

// Where the session's line is and the rates in force. The bridge's connection and the link's
// operations change it through these steps only.
class LineState {
public:
    // The index the line opens: the COM number less one. A port on another machine, or a
    // device past the COM table, has none (-1): it is bound to its address or path.
    int portIndex() const { return portIndex_; }
    // The port the session found and opened (or tried to); nothing before the first.
    const std::optional<PortTarget>& port() const { return port_; }
    // The device name Auto found the port under ("USBSER000"), kept from the session before
    // when this one found none.
    const std::string& portDeviceName() const { return portDeviceName_; }
    unsigned linkBaud() const { return linkBaud_; }  // the rate the bridge takes commands at
    unsigned portRate() const { return portRate_; }  // the rate the port was last set to, 0 before
    bool inRateMove() const { return rateMoveDepth_ > 0; }

    void deviceNamed(std::string name) { portDeviceName_ = std::move(name); }
    void opening(const PortTarget& port) {
        port_ = port;
        portIndex_ = port.comNumber() ? *port.comNumber() - 1 : -1;
    }
    void bridgeListensAt(unsigned baud) { linkBaud_ = baud; }
    void rateSet(unsigned rate) { portRate_ = rate; }
    void enterRateMove() { ++rateMoveDepth_; }
    void leaveRateMove() { --rateMoveDepth_; }
    void startSession() { rateMoveDepth_ = 0; }

private:
    int portIndex_ = 0;
    std::optional<PortTarget> port_;
    std::string portDeviceName_;
    unsigned linkBaud_ = 9600;
    unsigned portRate_ = 0;
    // Inside a rate move (depth > 0) pauses run whole and its commands go out even after a quit.
    int rateMoveDepth_ = 0;
};

// The quit rule's state: whether the session runs, whether and how the user asked to stop,
// and the firmware's write, whose end a first quit waits for.
class QuitRule {
public:
    bool running() const { return running_; }
    // Set once the session must stop: every wait then fails at once and nothing more is
    // written to the receiver, but inside a rate move or the release.
    bool requested() const { return requested_; }
    bool interrupted() const { return interrupted_; }  // the user asked to quit
    bool forcedStop() const { return forcedStop_; }    // ... and insisted during the write
    // From the almanac's program header to the boot loader's "OK": a quit here waits for the
    // end of the write unless the user insists.
    bool writePhase() const { return writePhase_; }
    // The application's header was sent: from here on a cut leaves no working firmware.
    bool applicationWriteBegun() const { return applicationWriteBegun_; }

    void sessionStarts();
    void sessionEnds() { running_ = false; }
    // The user's quit at level, as the front end reports it; what it changes is said on port's
    // trace and, for a first quit during the write, in log. True once the session must stop.
    bool apply(QuitLevel level, SerialPort& port, SessionLog& log);
    // True the first time only: "Stopped by the user" is said once.
    bool sayStoppedOnce();

    // The write: its bytes and rate, for the time a graceful stop will take.
    void writeBegins(std::uint64_t bytes, unsigned rate);
    void wrote(std::uint64_t bytes) { writeBytesLeft_ -= std::min(bytes, writeBytesLeft_); }
    void applicationWriteBegins() { applicationWriteBegun_ = true; }
    void beginWritePhase();
    void endWritePhase();
    // About how long the rest of the write takes, in whole seconds.
    std::uint64_t writeSecondsLeft() const;

private:
    bool running_ = false;
    bool requested_ = false;
    QuitLevel seen_ = QuitLevel::none;
    bool interrupted_ = false;
    bool forcedStop_ = false;
    bool writePhase_ = false;
    bool stopAfterWrite_ = false;  // a quit came during the write phase
    bool applicationWriteBegun_ = false;
    bool stopLogged_ = false;
    std::uint64_t writeBytesLeft_ = 0;
    unsigned writeRate_ = 0;
};

// The seams are the services' references, reached as context.port, context.log and so on.
struct SessionContext : SessionServices {
    explicit SessionContext(const SessionServices& services) : SessionServices(services) {}

    static constexpr std::size_t kRxBufferSize = 4096;
    std::array<std::uint8_t, kRxBufferSize> rxBuffer{};
    LineState line;
    QuitRule quit;
    // Keeps the computer from sleeping or shutting down while the firmware is written; none
    // (tests, benchmarks) leaves the computer as it is.
    WriteHold* writeHold = nullptr;

    // Clears the quit, the write phase and the rate moves of a previous session.
    void startSession();
    // Handles pending events and applies the quit rule; true once the session must stop.
    bool pumpEvents();
    // The hold of the write: taken just before the boot loader is entered, released at its
    // "OK", after a forced stop once the line has run dry, or at any other end.
    // Where it cannot be taken, the user hears why and how long to keep the computer awake.
    void takeWriteHold();
    void releaseWriteHold();

private:
    bool writeHeld_ = false;
};

}  // namespace quillmate
