#pragma once
// Contact with the bridge microcontroller, its switch to pass-through and its release.
#include "bridge/bridge_version.h"
#include "runtime/session_context.h"

namespace quillmate {

// What the bridge stage learns about the bridge, and what the later stages need of it.
struct BridgeState {
    BridgeVersionRecord bridgeVersion{};
    bool legacyBridge = false;     // firmware major below 2: no release, stays passing through
    bool legacyExcursion = false;  // its link moved to its fast rate and not yet back
};

// How contact with the bridge went.
struct BridgeContact {
    enum class Outcome {
        connected,      // port open, bridge answered and, if legacy, moved to its fast rate
        noPort,         // no receiver found, or none picked
        portNotOpened,  // the port could not be opened
        noBridge,       // the bridge did not answer, answered wrongly, or a legacy move failed
        lineNeverQuiet, // something kept sending on the line: the bridge could not be asked
    };
    Outcome outcome = Outcome::noBridge;
    BridgeState bridge;
    bool connected() const { return outcome == Outcome::connected; }
};

// Clears the log, finds and opens the port (setting portIndex and portDeviceName), pings the
// bridge (falling back to 4800 bit/s, in linkBaud), reads its version record and moves a
// legacy bridge to 250000 bit/s. After a failure, which is in the log, the port is closed.
BridgeContact connectBridge(SessionContext& context);

// Sets a legacy bridge back to linkBaud and checks it, then switches the bridge to
// pass-through. False when the check failed (logged; port closed) or a quit came first: the
// switch was then never sent. closeAfter closes the port after a successful switch too.
bool enterPassThrough(SessionContext& context, BridgeState& bridge, bool closeAfter);

// Ends the link (a newer bridge sees 300 bit/s for 300 ms) and closes the port.
void releaseBridge(SessionContext& context, const BridgeState& bridge);

}  // namespace quillmate
