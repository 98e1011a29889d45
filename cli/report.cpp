#include "cli/report.h"

#include <nlohmann/json.hpp>

namespace quillmate::cli {
namespace {

nlohmann::json portEntry(const PortResult& port) {
    return {
        {"port", port.port},
        {"device", port.device},
        {"com", port.com},
        {"bridgeFirmware", port.record.bridgeFirmware},
        {"moduleVersionBefore", port.record.moduleVersion},
        {"imageSet", port.record.imageSet},
        {"result", port.green() ? "green" : "not green"},
        {"ending", std::string(endingWord(port.record))},
        {"stoppedAt", endingWord(port.record) == "stopped" ? std::string(endingName(port.record.ending)) : ""},
        {"interrupted", port.record.interrupted},
        {"closing", port.closing},
        {"openProblem", port.openProblem},
        {"start", port.start},
        {"end", port.end},
        {"log", port.lines},
    };
}

nlohmann::json runEntry(const RunFacts& run) {
    return {{"program", "quillmate-cli"}, {"version", run.version}, {"images", run.images}, {"goal", run.goal}};
}

}  // namespace

std::string reportJson(const RunFacts& run, const std::vector<PortResult>& ports) {
    nlohmann::json report = runEntry(run);
    // Set explicitly so that a run without ports gives an empty array, not a missing key.
    report["ports"] = nlohmann::json::array();
    for (const PortResult& port : ports) report["ports"].push_back(portEntry(port));
    // Bytes the module sent that are not UTF-8 are shown as U+FFFD rather than failing.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string reportLine(const RunFacts& run, const PortResult& port, const std::string& pluggedIn,
                       const std::string& usbSerial, const std::string& usbLocation) {
    nlohmann::json line = runEntry(run);
    line.update(portEntry(port));
    line["pluggedIn"] = pluggedIn;
    line["usbSerial"] = usbSerial;
    line["usbLocation"] = usbLocation;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace quillmate::cli
