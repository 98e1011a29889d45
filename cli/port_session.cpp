#include "cli/port_session.h"

#include "cli/host_services.h"
#include "frontend/program_start.h"
#include "frontend/session_runner.h"
#include "link/serial/system_ports.h"

namespace quillmate::cli {

std::string receiverOptions(bool builtInReceiver, const std::string& device, const std::string& port) {
    if (builtInReceiver) return "--simulate";
    return "--port " + shellWord(device.empty() ? port : device);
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
    SteadyClock clock;
    const std::string name = job.target.name();
    ConsoleLog log(console, job.prefix);
    ConsoleProgress progress(console, job.slot, name);
    SessionRunner runner(std::move(port), makeSerialDeviceMap(), clock, {pump, log, progress},
                         {job.tracePath, PortStack::TraceFile::startAfresh,
                          traceHeader("quillmate-cli", job.version) + "; port " + name},
                         &writeHold, job.unsafeNotices);
    if (runner.traceUnopened()) console.note("quillmate-cli: cannot write the trace to " + job.tracePath);
    const SessionRun run = runner.run(job.target, goal);
    console.hideProgress();

    PortResult result;
    result.start = run.start;
    result.end = run.end;
    result.lines = log.lines();
    result.record = run;
    result.port = run.port ? run.port->name() : name;
    result.com = run.com;
    result.device = run.device;
    result.openProblem = run.openProblem;
    result.portBusy = run.portBusy;
    result.busyHolder = run.busyHolder;
    result.closing = endingSentence(run, job.atStation ? NextSteps::station()
                                                       : NextSteps::commandLine(receiverOptions(
                                                             job.builtInReceiver, result.device, result.port)));
    result.traceFailed = !run.traceWhole;
    return result;
}

}  // namespace quillmate::cli
