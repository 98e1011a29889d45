#pragma once
// What the window's command line asks for, and the checks before the window opens.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmate::app {

// `quillmate [--trace FILE] [--version] [--help]`. problem is empty when the window may open
// (or, for --help and --version, the text be printed); otherwise it says why not, and
// exitStatus is the program's status. The trace's file is checked as the command line checks
// its own (a device, a FIFO, a terminal or a folder is a usage error).
struct WindowStart {
    enum class Asks { window, help, version };
    std::string tracePath;
    std::string problem;
    int exitStatus = 0;
    Asks asks = Asks::window;
};
// toolkitOption: whether an option ("--style") is the toolkit's own, which it reads itself.
WindowStart readWindowStart(const std::vector<std::string>& arguments,
                            const std::function<bool(std::string_view)>& toolkitOption = {});

// What --help prints: the options, then simulatedPorts, what QUILLMATE_SIMULATED_PORTS takes
// on this platform and what else the toolkit reads (lines, each ending in a newline).
std::string windowHelpText(std::string_view simulatedPorts);
// What --version prints: the program's version and the firmware images it carries.
std::string windowVersionText(const std::string& version);

// The first remark of the window's wire trace: the program, its version and its images.
std::string windowTraceHeader(const std::string& version);

}  // namespace quillmate::app
