#pragma once
// How a session ended and what it found: what the closing sentence, the reports and the
// summaries are made from. runSession alone writes it, from what its stages return.
#include <string>

#include "module/module.h"

namespace quillmate {

enum class Ending {
    running,
    noPort,              // no receiver found, or none picked
    portNotOpened,       // the port could not be opened
    noBridge,            // the bridge did not answer or answered wrongly
    lineNeverQuiet,      // the line never fell quiet, so the bridge could not be asked
    bridgeUnsupported,   // its firmware does not allow writing to the module
    noModule,            // no status sentence
    moduleUnsupported,   // a firmware no image set fits
    identified,          // identification only: nothing written
    standInRefused,      // a stand-in build met a real receiver: nothing written
    flashNotStarted,     // the write could not begin: nothing was written to the module
    flashFailed,         // the boot loader session failed once the write began
    notConfirmed,        // written, but the restart or the reset was not confirmed
    confirmed,           // re-flashed, restarted and reset: the log is green
};

struct SessionRecord {
    Ending ending = Ending::running;
    std::string bridgeFirmware;  // the firmware line
    std::string moduleVersion;   // as read before any flash
    std::string imageSet;        // the set a re-flash writes (or would write)
    ModuleState module = ModuleState::untouched;
    bool passThroughEntered = false;  // the bridge was told to pass through to the module
    bool legacyBridge = false;        // a bridge that has no release: it stays passing through
    bool interrupted = false;   // the user asked to quit
    bool forcedStop = false;    // ... and insisted while the firmware was being written
    bool receiverGone = false;  // the device vanished
    bool overNetwork = false;   // ... or, for a port on another machine, the connection did
    std::uint64_t writeSeconds = 0;  // about how long a whole write of its image set takes
};

}  // namespace quillmate
