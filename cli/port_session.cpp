#include "cli/port_session.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "images/image_set.h"
#include "link/tracing_serial_port.h"
#include "link/utc_time.h"

namespace quillmate::cli {
namespace {

struct FixedSelector final : PortSelector {
    int index = 0;
    int selectedIndex() const override { return index; }
};

}  // namespace

PortResult runPortSession(const PortJob& job, SessionGoal goal, SessionPort& sessionPort, Console& console, EventPump& pump) {
    PortResult result;
    result.start = utcNow();
    SteadyClock clock;
    std::ofstream traceFile;
    std::unique_ptr<TracingSerialPort> traced;
    if (!job.tracePath.empty()) {
        traceFile.open(job.tracePath, std::ios::trunc);
        if (traceFile)
            traced = std::make_unique<TracingSerialPort>(
                sessionPort.port(), clock, traceFile,
                "quillmate-cli " + job.version + "; firmware images: " + std::string(imageOriginText()) + "; port " +
                    (job.selectorIndex > 0 ? "COM" + std::to_string(job.selectorIndex) : std::string("Auto")) +
                    "; started " + result.start);
        else console.note("quillmate-cli: cannot write the trace to " + job.tracePath);
    }
    ConsoleLog log(console, job.prefix);
    const std::string name = job.selectorIndex > 0 ? "COM" + std::to_string(job.selectorIndex) : "Auto";
    ConsoleProgress progress(console, job.slot, name);
    FixedSelector selector;
    selector.index = job.selectorIndex;
    const std::unique_ptr<SerialDeviceMap> deviceMap = platformDeviceMap();
    SerialPort& port = traced ? static_cast<SerialPort&>(*traced) : sessionPort.port();
    SessionContext context({port, clock, pump, log, progress, selector, *deviceMap});
    runSession(context, goal);
    console.hideProgress();

    result.end = utcNow();
    result.lines = log.lines();
    result.green = log.colour() == LogColour::green;
    result.record = context.record;
    if (context.record.ending != SessionContext::Ending::noPort) {
        result.com = context.portIndex + 1;
        result.device = sessionPort.devicePath();
    }
    result.openProblem = sessionPort.openProblem();
    if (traced) traced->annotate("device " + sessionPort.devicePath() + "; ended " + result.end);
    traced.reset();  // its last reads go to the file
    if (traceFile.is_open()) {
        traceFile.flush();
        result.traceFailed = !traceFile;  // a full disk, a vanished folder
    }
    return result;
}

}  // namespace quillmate::cli
