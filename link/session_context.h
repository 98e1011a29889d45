#pragma once
// Everything one session works on: the seams to the outside and the state the stages share.
// The program owns one; tests make as many as they like.
#include <array>
#include <cstdint>
#include <string>

#include "link/clock.h"
#include "link/front_end.h"
#include "link/serial_device_map.h"
#include "link/serial_port.h"

namespace quillmate {

// The bridge's version record as received; bridge/bridge_version.h says what its bytes mean.
using BridgeVersionRecord = std::array<std::uint8_t, 18>;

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
    BridgeVersionRecord bridgeVersion{};
    bool legacyBridge = false;

    // How the last session ended and what it found, for the closing sentence and reports.
    enum class Ending {
        running,
        noPort,              // no receiver found, or none picked
        portNotOpened,       // the port could not be opened
        noBridge,            // the bridge did not answer or answered wrongly
        bridgeUnsupported,   // its firmware does not allow writing to the module
        noModule,            // no status sentence
        moduleUnsupported,   // a firmware no image set fits
        identified,          // identification only: nothing written
        standInRefused,      // a stand-in build met a real receiver: nothing written
        flashFailed,         // the boot loader session failed
        notConfirmed,        // written, but the restart or the reset was not confirmed
        confirmed,           // re-flashed, restarted and reset: the log is green
    };
    // Where the session left the module, furthest first reached; what the next step can be
    // depends on it.
    enum class ModuleState {
        untouched,           // runs its firmware at its usual rate
        atProgrammingRate,   // runs its firmware, moved to the programming rate
        inBootLoader,        // its boot loader took the entry; its old firmware is whole
        writing,             // a program header was sent: the old firmware may be gone
        imagesWritten,       // both images taken, but the boot loader never confirmed the end
        written,             // the boot loader confirmed the end: the new firmware runs
    };
    struct Record {
        Ending ending = Ending::running;
        std::string bridgeFirmware;  // the firmware line
        std::string moduleVersion;   // as read before any flash
        std::string imageSet;       // the set a re-flash writes (or would write)
        ModuleState module = ModuleState::untouched;
        bool passThroughEntered = false;  // the bridge was told to pass through to the module
        bool legacyBridge = false;        // a bridge that has no release: it stays passing through
        bool interrupted = false;   // the user asked to quit
        bool forcedStop = false;    // ... and insisted while the firmware was being written
        bool receiverGone = false;  // the device vanished
    };
    Record record;

    // Set once the session must stop: every wait then fails at once and nothing more is
    // written to the receiver, but inside a rate move (see RateMove) or the release.
    bool quitRequested = false;
    bool sessionRunning = false;
    // From the almanac's program header to the boot loader's "OK": a quit here waits for the
    // end of the write unless the user insists.
    bool writePhase = false;
    bool stopAfterWrite = false;  // a quit came during the write phase
    bool stopLogged = false;      // "Stopped by the user" is in the log
    QuitLevel quitSeen = QuitLevel::none;
    // Inside a rate move (depth > 0) pauses run whole and its commands go out even after a quit.
    int rateMoveDepth = 0;
    unsigned portRate = 0;         // the rate the port was last set to
    bool legacyExcursion = false;  // a legacy bridge's link moved to its fast rate and not yet back
    // The write phase's bytes still to go and the rate they go at, for the time a graceful
    // stop will take.
    std::uint64_t writeBytesLeft = 0;
    unsigned writeRate = 0;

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
