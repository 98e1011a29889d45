#pragma once
// One session on one port, with its own context, port, clock and seams: what the command
// line runs once, or once per port on a thread of its own.
#include <memory>
#include <string>
#include <vector>

#include "cli/console.h"
#include "frontend/unsafe_notices.h"
#include "runtime/front_end.h"
#include "link/port/system_port.h"
#include "os/write_hold.h"
#include "session/session.h"

namespace quillmate::cli {

struct PortJob {
    PortTarget target = PortTarget::automatic();
    std::string prefix;          // "[COM65] " ahead of each log line when several run
    std::size_t slot = 0;        // its place on the progress line
    std::string tracePath;       // empty: no trace
    std::string version;         // the program's, for the trace's header
    // Who takes the closing sentence's next steps: a user at the command line (the
    // built-in simulated receiver named as --simulate, any other as --port names it), or
    // the station, where a re-plug is all it takes.
    bool builtInReceiver = false;
    bool atStation = false;
    // What would disturb a re-flash on its receiver, said before the session; none: not looked at.
    UnsafeNotices unsafeNotices;
};

struct PortResult {
    std::string port;            // as the log names it: the port found, else the one named
    int com = 0;                 // 0 when no port was found, or it has no COM number
    std::string device;
    std::vector<std::string> lines;
    SessionRecord record;
    std::string openProblem;     // why the port could not be opened, in a person's words
    bool portBusy = false;       // ... because another program held it
    std::string busyHolder;      // ... which, as "<program> (pid <n>)", where the system says
    std::string start, end;      // UTC, ISO 8601
    bool traceFailed = false;    // the trace could not be written whole
    std::string closing;         // the closing sentence, its commands naming this receiver

    // Re-flashed and confirmed: the log turned green.
    bool green() const { return record.ending == Ending::confirmed; }
};

// How a command names the receiver a session ran on: "--simulate" for the built-in one,
// else "--port" with the device it opened (the network address for a port on another
// machine), quoted for a shell where it has to be.
std::string receiverOptions(bool builtInReceiver, const std::string& device, const std::string& port);

// A session's job on target, at its place on the progress line; the caller adds the log
// prefix and the trace where it wants them.
PortJob makePortJob(PortTarget target, std::size_t slot, std::string version);

// Runs one session on port (the system's, or the built-in simulated receiver's); its write
// takes writeHold, which the program's sessions share.
PortResult runPortSession(const PortJob& job, SessionGoal goal, std::unique_ptr<SystemPort> port, Console& console,
                          EventPump& pump, WriteHold& writeHold);

}  // namespace quillmate::cli
