/*
 * Turns the window's command line into a WindowStart and supplies its help, version and trace
 * header texts. Arguments are read first, then the trace file is checked, then startProblem is
 * asked; the first failure returns at once with its own message and status. --help and --version
 * return during the first step, so neither a bad trace file nor a start problem can hold them
 * back.
 */
#include "app/window_start.h"

#include <algorithm>
#include <cctype>

#include "images/image_set.h"
#include "frontend/output_files.h"
#include "frontend/program_start.h"
#include "frontend/user_text.h"

namespace quillmate::app {

WindowStart readWindowStart(const std::vector<std::string>& arguments,
                            const std::function<bool(std::string_view)>& toolkitOption) {
    WindowStart start;
    // The window's own options are long ones; the toolkit's (-platform, --style) are the
    // toolkit's to read.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--trace") {
            // The value is skipped unread: in "--trace --help", --help counts as the file's name.
            ++i;
            continue;
        }
        if (arguments[i] == "--help") return {{}, {}, 0, WindowStart::Asks::help};
        if (arguments[i] == "--version") return {{}, {}, 0, WindowStart::Asks::version};
        // "--style=fusion" is asked about as "--style"; without an '=', find gives npos and substr
        // keeps the whole argument.
        const std::string_view option = std::string_view(arguments[i]).substr(0, arguments[i].find('='));
        // Without a toolkitOption every other "--" argument is refused; arguments with a single
        // dash or none pass through unreported.
        if (arguments[i].starts_with("--") && !(toolkitOption && toolkitOption(option)))
            return {{}, withEchoesCut("unknown argument: " + arguments[i] + " (see quillmate --help)"), 2};
    }
    if (const auto at = std::find(arguments.begin(), arguments.end(), "--trace"); at != arguments.end()) {
        if (at + 1 == arguments.end()) return {{}, "--trace needs a file to write the trace to", 2};
        // Counting starts at the value itself, so "--trace --trace" is refused too.
        if (std::count(at + 1, arguments.end(), "--trace") > 0) return {{}, "--trace is given twice: give it once", 2};
        start.tracePath = *(at + 1);
        if (const std::string problem = outputFilesProblem({{start.tracePath}}); !problem.empty())
            return {{}, withEchoesCut(problem), 2};
    }
    if (StartProblem problem = startProblem(); !problem.problem.empty()) {
        // The condition above guarantees a first character; the unsigned char cast keeps toupper
        // defined for bytes above 127.
        problem.problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem.problem[0])));
        return {{}, problem.problem, problem.exitStatus};
    }
    return start;
}

// The statuses listed here have to agree with those readWindowStart returns, such as 2 for a usage
// error.
std::string windowHelpText(std::string_view simulatedPorts) {
    return "usage: quillmate [--trace FILE] [--version] [--help]\n"
           "The window: pick the receiver's port (Auto looks it up), press Start and read the log;\n"
           "it turns green when the re-flash was confirmed, and its last line says what to do next.\n"
           "  --trace FILE  add a wire trace of every session to FILE, for bug reports\n"
           "  --version     say which version and which firmware images this build carries\n"
           "  --help        show this text\n"
           "Exit status: 0 once the window was closed, 1 damaged built-in firmware images,\n"
           "2 usage error. When the window ends after a session, the last session's closing\n"
           "sentence goes to stderr.\n" +
           std::string(simulatedPorts);
}

std::string windowVersionText(const std::string& version) { return versionText("quillmate", version); }

std::string windowTraceHeader(const std::string& version) { return traceHeader("quillmate", version); }

}  // namespace quillmate::app
