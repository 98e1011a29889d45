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

}  // namespace quillmate::cli
