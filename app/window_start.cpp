#include "app/window_start.h"

#include <algorithm>

#include "images/image_check.h"
#include "images/image_set.h"
#include "link/output_files.h"
#include "link/simulated_ports.h"

namespace quillmate::app {

WindowStart readWindowStart(const std::vector<std::string>& arguments) {
    WindowStart start;
    if (const auto at = std::find(arguments.begin(), arguments.end(), "--trace"); at != arguments.end()) {
        if (at + 1 == arguments.end()) return {{}, "--trace needs a file to write the trace to", 2};
        start.tracePath = *(at + 1);
        if (const std::string problem = outputFilesProblem({{start.tracePath}}); !problem.empty()) return {{}, problem, 2};
    }
    if (const std::string problem = simulatedPortsProblem(); !problem.empty()) return {{}, problem, 2};
    if (const std::string problem = verifyBuiltInImages(); !problem.empty())
        return {{}, "The built-in firmware images are damaged: " + problem, 1};
    return start;
}

std::string windowTraceHeader(const std::string& version) {
    return "quillmate " + version + "; firmware images: " + std::string(imageOriginText());
}

}  // namespace quillmate::app
