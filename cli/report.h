#pragma once
// The machine-readable report of a run (--report FILE): JSON, one schema for one port and
// for many, written when the run ends whatever its result.
#include <string>
#include <vector>

#include "cli/port_session.h"

namespace quillmate::cli {

struct RunFacts {
    std::string version;      // of the program
    std::string images;       // which images the build carries
    std::string goal;         // "re-flash" or "identify"
};

std::string reportJson(const RunFacts& run, const std::vector<PortResult>& ports);

// One session of a watch as one line of JSON (JSON Lines): the report's entry for its port,
// with the program's facts, when the receiver was plugged in (UTC, ISO 8601), its USB
// serial number and where it is plugged in (each empty where the system knows none).
std::string reportLine(const RunFacts& run, const PortResult& port, const std::string& pluggedIn,
                       const std::string& usbSerial, const std::string& usbLocation);

}  // namespace quillmate::cli
