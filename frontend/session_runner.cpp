#include "frontend/session_runner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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
    if (unsafeNotices_ && target && !context_.quit.running()) log_.hold(noticesWhileEventsGoOn(*target));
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

std::vector<std::string> SessionRunner::noticesWhileEventsGoOn(const PortTarget& target) {
    // How often the front end's events are handled meanwhile: as often as a session's waits do.
    constexpr auto kEventsEvery = std::chrono::milliseconds(20);
    struct Look {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::vector<std::string> notices;
    } look;
    std::thread looker;
    try {
        looker = std::thread([&] {
            std::vector<std::string> notices = unsafeNotices_(target, *deviceMap_);
            const std::lock_guard lock(look.mutex);
            look.notices = std::move(notices);
            look.finished = true;
            look.done.notify_all();
        });
    } catch (const std::system_error&) {
        return unsafeNotices_(target, *deviceMap_);  // no thread to be had: the look as it is
    }
    // A quit meanwhile is the front end's to keep: the session sees it at its first look.
    std::unique_lock lock(look.mutex);
    while (!look.done.wait_for(lock, kEventsEvery, [&] { return look.finished; })) {
        lock.unlock();
        context_.events.pumpEvents();
        lock.lock();
    }
    lock.unlock();
    looker.join();
    return std::move(look.notices);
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
