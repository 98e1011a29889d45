#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quillmate::cli {

struct CliOptions {
    int selectorIndex = 0;  // 0: Auto, n: COM n
    bool simulate = false;
    bool showVersion = false;
    bool showHelp = false;
};

// Parses the arguments (without the program name). On a usage error, error says why.
struct ParseResult {
    std::optional<CliOptions> options;
    std::string error;
};
ParseResult parseArguments(const std::vector<std::string>& arguments);

// "COM5" or a device path (symlinks followed) to a COM number by the port table.
std::optional<int> portToCom(const std::string& port, std::string& error);

std::string usageText();

}  // namespace quillmate::cli
