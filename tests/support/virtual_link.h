#pragma once
// A session context on a scripted port in virtual time, with recording front-end seams:
// the bench most link, module and fuzz tests work on.
#include "runtime/session_context.h"
#include "support/recording_front_end.h"
#include "support/scripted_port.h"

namespace quillmate::testing {

struct VirtualLink : RecordingFrontEnd {
    sim::VirtualClock clock;
    ScriptedPort port{clock};
    CountingPump pump;
    SessionContext context{servicesOn(port, clock, pump)};
};

}  // namespace quillmate::testing
