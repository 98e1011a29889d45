#include "cli/port_session.h"

#include <algorithm>

#include "images/image_set.h"
#include "link/port_stack.h"
#include "link/system_ports.h"
#include "frontend/utc_time.h"

namespace quillmate::cli {
namespace {

// A word a shell (a POSIX one, or cmd.exe) reads back as it is: bare when it holds only
// characters neither treats specially, else in double quotes.
std::string quotedForShell(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-:+@[],=").find(c) != std::string_view::npos;
    });
    return plain ? word : "\"" + word + "\"";
}

}  // namespace

std::string receiverOptions(bool builtInReceiver, const std::string& device, const std::string& port) {
    if (builtInReceiver) return "--simulate";
    return "--port " + quotedForShell(device.empty() ? port : device);
}

PortJob makePortJob(PortTarget target, std::size_t slot, std::string version) {
    PortJob job;
    job.target = std::move(target);
    job.slot = slot;
    job.version = std::move(version);
    return job;
}

PortResult runPortSession(const PortJob& job, SessionGoal goal, std::unique_ptr<SystemPort> port, Console& console,
                          EventPump& pump, WriteHold& writeHold) {
    PortResult result;
    result.start = utcNow();
    SteadyClock clock;
    const std::string name = job.target.name();
    PortStack stack(std::move(port), clock, job.tracePath, PortStack::TraceFile::startAfresh,
                    "quillmate-cli " + job.version + "; firmware images: " + std::string(imageOriginText()) + "; port " +
                        name + "; started " + result.start);
    if (stack.traceUnopened()) console.note("quillmate-cli: cannot write the trace to " + job.tracePath);
    ConsoleLog log(console, job.prefix);
    ConsoleProgress progress(console, job.slot, name);
    FixedPortSelector selector(job.target);
    const std::unique_ptr<SerialDeviceMap> deviceMap = makeSerialDeviceMap();
    SessionContext context({stack.line(), clock, pump, log, progress, selector, *deviceMap});
    context.writeHold = &writeHold;
    const SessionRecord record = runSession(context, goal);
    // What the port learnt of its way to the device while it closed.
    for (std::string notice; !(notice = stack.line().takeNotice()).empty();) log.notice(notice);
    console.hideProgress();

    result.end = utcNow();
    result.lines = log.lines();
    result.record = record;
    const std::string device = stack.systemPort().devicePath();
    result.port = record.ending != Ending::noPort && context.line.port() ? context.line.port()->name() : name;
    if (record.ending != Ending::noPort) {
        result.com = context.line.port() ? context.line.port()->comNumber().value_or(0) : 0;
        result.device = device;
    }
    result.openProblem = stack.systemPort().openProblem();
    result.portBusy = record.ending == Ending::portNotOpened && stack.systemPort().lastOpenFoundBusy();
    result.closing = endingSentence(record, job.atStation ? NextSteps::station()
                                                          : NextSteps::commandLine(receiverOptions(
                                                                job.builtInReceiver, result.device, result.port)));
    if (result.portBusy) result.busyHolder = stack.systemPort().busyHolder();
    result.traceFailed = !stack.traceUnopened() && !stack.finishTrace("device " + device + "; ended " + result.end);
    return result;
}

}  // namespace quillmate::cli
