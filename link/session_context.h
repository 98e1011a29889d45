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
    struct Record {
        Ending ending = Ending::running;
        std::string bridgeFirmware;  // the firmware line
        std::string moduleVersion;   // as read before any flash
        std::string imageSet;       // the set a re-flash writes (or would write)
        bool flashStarted = false;  // the boot loader took a header: the old firmware may be gone
        bool interrupted = false;   // the user asked to quit
        bool receiverGone = false;  // the device vanished
    };
    Record record;

    // Set once the user asked to quit during this session; every wait then fails at once
    // and nothing more is written to the receiver.
    bool quitRequested = false;
    bool sessionRunning = false;

    // Handles pending events; true once a quit has been asked for.
    bool pumpEvents() {
        if (!quitRequested && events.pumpEvents()) quitRequested = true;
        return quitRequested;
    }
};

}  // namespace quillmate
