#pragma once
// What every stage of a session works on: the seams to the outside, the link's own state and
// the quit. What a stage learns (the bridge, the module, how the session ended) it returns
// as a value; the session keeps its record. Each session's thread has its own (the
// window one for all its Starts); tests make as many as they like.
#include <array>
#include <cstdint>
#include <string>

#include "link/clock.h"
#include "link/front_end.h"
#include "link/serial_device_map.h"
#include "link/serial_port.h"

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

// The seams are the services' references, reached as context.port, context.log and so on.
struct SessionContext : SessionServices {
    explicit SessionContext(const SessionServices& services) : SessionServices(services) {}

    static constexpr std::size_t kRxBufferSize = 4096;
    std::array<std::uint8_t, kRxBufferSize> rxBuffer{};
    int portIndex = 0;
    std::string portDeviceName;
    int linkBaud = 9600;

    // Set once the session must stop: every wait then fails at once and nothing more is
    // written to the receiver, but inside a rate move (see RateMove) or the release.
    bool quitRequested = false;
    bool sessionRunning = false;
    // From the almanac's program header to the boot loader's "OK": a quit here waits for the
    // end of the write unless the user insists.
    bool writePhase = false;
    bool stopAfterWrite = false;  // a quit came during the write phase
    // The application's header was sent: from here on a cut leaves no working firmware.
    bool applicationWriteBegun = false;
    bool stopLogged = false;      // "Stopped by the user" is in the log
    QuitLevel quitSeen = QuitLevel::none;
    bool interrupted = false;  // the user asked to quit
    bool forcedStop = false;   // ... and insisted while the firmware was being written
    // Inside a rate move (depth > 0) pauses run whole and its commands go out even after a quit.
    int rateMoveDepth = 0;
    unsigned portRate = 0;  // the rate the port was last set to
    // The write phase's bytes still to go and the rate they go at, for the time a graceful
    // stop will take.
    std::uint64_t writeBytesLeft = 0;
    unsigned writeRate = 0;

    // Clears the quit and the write phase of a previous session.
    void startSession();
    // Handles pending events and applies the quit rule; true once the session must stop.
    bool pumpEvents();

    // Marks the start and end of the write phase. Ending it with a quit pending stops the
    // session there.
    void beginWritePhase();
    void endWritePhase();
    // About how long the rest of the write takes, in whole seconds.
    std::uint64_t writeSecondsLeft() const;
};

}  // namespace quillmate
