#pragma once
// Contact with the bridge microcontroller, its switch to pass-through and its release.
#include "link/session_context.h"

namespace quillmate {

// Clears the log, finds and opens the port, pings the bridge (falling back to 4800 bit/s),
// reads its version record and moves a legacy bridge to 250000 bit/s. False after a failure,
// which is in the log; the port is then closed.
bool connectBridge(SessionContext& context);

// Sets a legacy bridge back to linkBaud and checks it, then switches the bridge to
// pass-through. False when the check failed (logged; port closed). closeAfter closes the
// port after a successful switch too.
bool enterPassThrough(SessionContext& context, bool closeAfter);

// Ends the link (a newer bridge sees 300 bit/s for 300 ms) and closes the port.
void releaseBridge(SessionContext& context);

}  // namespace quillmate
