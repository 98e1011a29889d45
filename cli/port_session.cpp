#include "cli/port_session.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "link/tracing_serial_port.h"

namespace quillmate::cli {
namespace {

// Now, in UTC, ISO 8601 to the second.
std::string utcNow() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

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
        if (traceFile) traced = std::make_unique<TracingSerialPort>(sessionPort.port(), clock, traceFile);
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
    traced.reset();  // its last reads go to the file
    if (traceFile.is_open()) {
        traceFile.flush();
        result.traceFailed = !traceFile;  // a full disk, a vanished folder
    }
    return result;
}

}  // namespace quillmate::cli
