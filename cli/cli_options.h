#pragma once
#include <optional>
#include <string>
#include <vector>

#include "link/targets/port_target.h"

namespace quillmate::cli {

struct CliOptions {
    std::vector<PortTarget> ports;  // given with --port, in order; none: Auto
    bool all = false;        // every receiver candidate the device map shows
    bool watch = false;      // re-flash receivers as they are plugged in
    int watchCount = 0;      // with watch: end after this many sessions (0: until a quit)
    bool simulate = false;
    bool identify = false;
    bool listPorts = false;
    bool check = false;      // --check: what stands in the way of a re-flash
    bool udevRule = false;   // --udev-rule: print the receiver's udev rule
    std::string tracePath;
    std::string reportPath;
    bool showVersion = false;
    bool showHelp = false;
};

// Parses the arguments (without the program name). On a usage error, error says why.
struct ParseResult {
    std::optional<CliOptions> options;
    std::string error;
};
ParseResult parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace quillmate::cli
