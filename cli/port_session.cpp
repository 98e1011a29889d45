#include "cli/port_session.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>

#include "link/open_failure_hint.h"
#include "link/tracing_serial_port.h"

namespace quillmate::cli {
namespace {

std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

struct FixedSelector final : PortSelector {
    int index = 0;
    int selectedIndex() const override { return index; }
};

}  // namespace

PortResult runPortSession(const PortJob& job, SessionGoal goal, const PosixSerialPort::SimulatedReceiverCheck& isSimulated,
                          Console& console, EventPump& pump) {
    PortResult result;
    result.start = utcNow();
    PosixSerialPort port({}, isSimulated);
    SteadyClock clock;
    std::ofstream traceFile;
    std::unique_ptr<TracingSerialPort> traced;
    if (!job.tracePath.empty()) {
        traceFile.open(job.tracePath, std::ios::trunc);
        if (traceFile) traced = std::make_unique<TracingSerialPort>(port, clock, traceFile);
        else console.note("quillmate-cli: cannot write the trace to " + job.tracePath);
    }
    ConsoleLog log(console, job.prefix);
    const std::string name = job.selectorIndex > 0 ? "COM" + std::to_string(job.selectorIndex) : "Auto";
    ConsoleProgress progress(console, job.slot, name);
    FixedSelector selector;
    selector.index = job.selectorIndex;
    LinuxSerialDeviceMap deviceMap;
    SessionContext context({traced ? static_cast<SerialPort&>(*traced) : port, clock, pump, log, progress, selector, deviceMap});
    runSession(context, goal);
    console.hideProgress();

    result.end = utcNow();
    result.lines = log.lines();
    result.green = log.colour() == LogColour::green;
    result.record = context.record;
    if (context.record.ending != SessionContext::Ending::noPort) {
        result.com = context.portIndex + 1;
        result.device = port.devicePath();
    }
    result.openProblem = openFailureHint(port.devicePath(), port.lastOpenError());
    return result;
}

}  // namespace quillmate::cli
