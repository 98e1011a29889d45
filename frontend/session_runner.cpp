#include "frontend/session_runner.h"

#include "frontend/utc_time.h"

namespace quillmate {

SessionRunner::SessionRunner(std::unique_ptr<SystemPort> port, std::unique_ptr<SerialDeviceMap> deviceMap, Clock& clock,
                             const SessionSeams& seams, const TraceRequest& trace, WriteHold* writeHold,
                             UnsafeNotices unsafeNotices)
    : trace_(trace),
      unsafeNotices_(std::move(unsafeNotices)),
      log_(seams.log),
      stack_(std::move(port), clock, trace.path, trace.mode, trace.header + "; started " + utcNow()),
      deviceMap_(std::move(deviceMap)),
      context_({stack_.line(), clock, seams.events, log_, seams.progress, selector_, *deviceMap_}) {
    context_.writeHold = writeHold;
}

SessionRun SessionRunner::run(std::optional<PortTarget> target, SessionGoal goal) {
    SessionRun run;
    run.start = utcNow();
    if (unsafeNotices_ && target && !context_.quit.running()) log_.hold(unsafeNotices_(*target, *deviceMap_));
    selector_.pick(std::move(target));
    static_cast<SessionRecord&>(run) = runSession(context_, goal);
    log_.giveHeld();  // a session that never started its log afresh
    // What the port learnt of its way to the device while it closed.
    for (std::string notice; !(notice = stack_.line().takeNotice()).empty();) context_.log.notice(notice);
    run.end = utcNow();

    SystemPort& port = stack_.systemPort();
    if (run.ending != Ending::noPort && context_.line.port()) {
        run.port = context_.line.port();
        run.com = run.port->comNumber().value_or(0);
        run.device = port.devicePath();
    }
    run.openProblem = port.openProblem();
    run.portBusy = run.ending == Ending::portNotOpened && port.lastOpenFoundBusy();
    if (run.portBusy) run.busyHolder = port.busyHolder();
    if (stack_.traceUnopened()) return run;
    run.traceWhole = trace_.mode == PortStack::TraceFile::startAfresh
                         ? stack_.finishTrace("device " + port.devicePath() + "; ended " + run.end)
                         : stack_.traceWrittenSoFar();
    return run;
}

void SessionRunner::NoticesFirst::clear() {
    log_.clear();
    giveHeld();
}

void SessionRunner::NoticesFirst::giveHeld() {
    for (const std::string& notice : held_) log_.notice(notice);
    held_.clear();
}

}  // namespace quillmate
