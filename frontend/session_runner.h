#pragma once
// A front end's sessions, each run the same way: on the front end's port behind its wire
// trace, with what would make a re-flash on its receiver unsafe said first (as notices, once
// the session's log starts afresh) and every notice of the way to the device said (those of
// the close too), the trace checked, and what the front ends tell of a session besides its
// record handed back with it.
// The command line makes one per session; the window one for all its Starts.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/unsafe_notices.h"
#include "link/port/clock.h"
#include "link/discovery/serial_device_map.h"
#include "link/targets/port_stack.h"
#include "link/targets/port_target.h"
#include "link/port/system_port.h"
#include "os/write_hold.h"
#include "runtime/front_end.h"
#include "runtime/session_context.h"
#include "session/session.h"

namespace quillmate {

// Where the sessions' wire trace goes. A file started afresh holds one session, and ends with
// it ("device ...; ended ..."); a file appended to holds every session the runner runs.
struct TraceRequest {
    std::string path;  // empty: no trace
    PortStack::TraceFile mode = PortStack::TraceFile::startAfresh;
    std::string header;  // its first remark (traceHeader, and what else the front end adds)
};

// What the sessions report through, the front end's.
struct SessionSeams {
    EventPump& events;
    SessionLog& log;
    ProgressBar& progress;
};

// A session's record, with what the front ends tell of it besides.
struct SessionRun : SessionRecord {
    std::optional<PortTarget> port;  // the port found and opened, or tried; none when none was found
    int com = 0;                     // ... its COM number, 0 when it has none or none was found
    std::string device;              // ... the device its open reached, empty when none was found
    std::string openProblem;         // why the port could not be opened, in a person's words
    bool portBusy = false;           // ... because another program held it
    std::string busyHolder;          // ... which, as "<program> (pid <n>)", where the system says
    // The trace reached its file whole (so far, for a file every session adds to); also true
    // when none was asked for, or its file could not be opened (traceUnopened says so at once).
    bool traceWhole = true;
    std::string start, end;          // UTC, ISO 8601
};

class SessionRunner {
public:
    SessionRunner(std::unique_ptr<SystemPort> port, std::unique_ptr<SerialDeviceMap> deviceMap, Clock& clock,
                  const SessionSeams& seams, const TraceRequest& trace = {}, WriteHold* writeHold = nullptr,
                  UnsafeNotices unsafeNotices = {});
    SessionRunner(const SessionRunner&) = delete;
    SessionRunner& operator=(const SessionRunner&) = delete;

    // One session on target (Auto looks the receiver up; nothing: none was picked, and the
    // session finds no port), after the notices unsafeNotices gives for it (none: nothing is
    // looked at). Does nothing while one runs.
    SessionRun run(std::optional<PortTarget> target, SessionGoal goal = SessionGoal::reflash);

    // A trace was asked for and its file could not be opened.
    bool traceUnopened() const { return stack_.traceUnopened(); }
    // The port, to ready it before a session.
    SystemPort& port() { return stack_.systemPort(); }
    // While a session runs: its quit rule; between sessions: the trace's remarks (context().port).
    SessionContext& context() { return context_; }
    const SessionContext& context() const { return context_; }

private:
    // unsafeNotices_ for target, while the front end's events go on (a window stays live):
    // the look may ask the system bus, which can take its whole limit.
    std::vector<std::string> noticesWhileEventsGoOn(const PortTarget& target);

    // The front end's log, which gives the notices held for a session as the session's log
    // starts afresh, so that they lead it.
    class NoticesFirst final : public SessionLog {
    public:
        explicit NoticesFirst(SessionLog& log) : log_(log) {}
        void hold(std::vector<std::string> notices) { held_ = std::move(notices); }
        void append(std::string_view line) override { log_.append(line); }
        void clear() override;
        void setColour(LogColour colour) override { log_.setColour(colour); }
        void notice(std::string_view line) override { log_.notice(line); }
        void giveHeld();

    private:
        SessionLog& log_;
        std::vector<std::string> held_;
    };

    TraceRequest trace_;
    UnsafeNotices unsafeNotices_;
    NoticesFirst log_;
    PortStack stack_;
    std::unique_ptr<SerialDeviceMap> deviceMap_;
    FixedPortSelector selector_{std::nullopt};
    SessionContext context_;
};

}  // namespace quillmate
