#pragma once
#include <optional>
#include <string>
#include <vector>

#include "link/network/network_address.h"

namespace quillmate::cli {

struct CliOptions {
    std::vector<int> ports;  // COM numbers given with --port, in order; none: Auto
    std::vector<NetworkAddress> networkPorts;  // rfc2217:// ports given with --port, in order
    bool all = false;        // every receiver candidate the device map shows
    bool watch = false;      // re-flash receivers as they are plugged in
    int watchCount = 0;      // with watch: end after this many sessions (0: until a quit)
    bool simulate = false;
    bool identify = false;
    bool listPorts = false;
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

// "COM5" or a device path (symlinks followed) to a COM number by the port table. A device
// of the table that is absent still has its number (opening it then says it is missing).
std::optional<int> portToCom(const std::string& port, std::string& error);

std::string usageText();

}  // namespace quillmate::cli
