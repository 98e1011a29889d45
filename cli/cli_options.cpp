#include "cli/cli_options.h"

#include <charconv>
#include <filesystem>

#include "link/com_port_table.h"

namespace quillmate::cli {

std::optional<int> portToCom(const std::string& port, std::string& error) {
    if (port.size() > 3 && (port.starts_with("COM") || port.starts_with("com"))) {
        int n = 0;
        const char* end = port.data() + port.size();
        auto [at, problem] = std::from_chars(port.data() + 3, end, n);
        if (problem == std::errc{} && at == end && n >= 1 && n <= 255) return n;
        error = "--port " + port + ": COM numbers run from COM1 to COM255";
        return std::nullopt;
    }
    std::error_code fsError;
    const auto resolved = std::filesystem::canonical(port, fsError);
    if (fsError) {
        error = "--port " + port + ": " + fsError.message();
        return std::nullopt;
    }
    if (auto com = comNumberOfDevice(resolved.string())) return com;
    error = "--port " + port + ": " + resolved.string() + " is not in the COM port table (see --help)";
    return std::nullopt;
}

ParseResult parseArguments(const std::vector<std::string>& arguments) {
    CliOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
        } else if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--simulate") {
            options.simulate = true;
        } else if (arg == "--port" || arg.starts_with("--port=")) {
            std::string value;
            if (arg == "--port") {
                if (i + 1 >= arguments.size()) return {std::nullopt, "--port needs a value (COMn or a device path)"};
                value = arguments[++i];
            } else {
                value = arg.substr(7);
            }
            std::string error;
            const auto com = portToCom(value, error);
            if (!com) return {std::nullopt, error};
            options.selectorIndex = *com;
        } else {
            return {std::nullopt, "unknown argument: " + arg};
        }
    }
    if (options.simulate && options.selectorIndex != 0) return {std::nullopt, "--simulate and --port exclude each other"};
    return {options, {}};
}

std::string usageText() {
    return "usage: quillmate-cli [--port PORT] [--simulate] [--version] [--help]\n"
           "Re-flashes the GPS module of a USB GPS receiver and prints the session's log.\n"
           "  --port PORT  COMn (1..255) or a device path; without it the receiver is looked up\n"
           "  --simulate   run against the built-in simulated receiver\n"
           "  --version    say which version and which firmware images this build carries\n"
           "Exit status: 0 re-flash confirmed, 1 any other end of a session, 2 usage error;\n"
           "130 Ctrl-C, 143 SIGTERM, 129 hang-up, each after the bridge was released.\n"
           "Stand-in firmware images are written only to quillmate-sim, to --simulate, or to a\n"
           "device named in QUILLMATE_SIMULATED_PORTS (paths separated by ':').\n"
           "COM ports on this system:\n" +
           std::string(comPortTableText()) + "\n";
}

}  // namespace quillmate::cli
