#include "cli/report.h"

#include <nlohmann/json.hpp>

namespace quillmate::cli {

std::string reportJson(const RunFacts& run, const std::vector<PortResult>& ports) {
    nlohmann::json report = {{"program", "quillmate-cli"}, {"version", run.version}, {"images", run.images},
                             {"goal", run.goal}, {"ports", nlohmann::json::array()}};
    for (const PortResult& port : ports) {
        report["ports"].push_back({
            {"device", port.device},
            {"com", port.com},
            {"bridgeFirmware", port.record.bridgeFirmware},
            {"moduleVersionBefore", port.record.moduleVersion},
            {"imageSet", port.record.imageSet},
            {"result", port.green ? "green" : "not green"},
            {"ending", std::string(endingName(port.record.ending))},
            {"interrupted", port.record.interrupted},
            {"closing", endingSentence(port.record)},
            {"start", port.start},
            {"end", port.end},
            {"log", port.lines},
        });
    }
    // Bytes the module sent that are not UTF-8 are shown as U+FFFD rather than failing.
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace quillmate::cli
