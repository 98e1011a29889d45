#pragma once
// What the window's command line asks for, and the checks before the window opens.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmate::app {

// `quillmate [--trace FILE]`. problem is empty when the window may open; otherwise it says
// why not, and exitStatus is the program's status. The trace's file is checked as the
// command line checks its own (a device, a FIFO, a terminal or a folder is a usage error).
struct WindowStart {
    std::string tracePath;
    std::string problem;
    int exitStatus = 0;
};
// toolkitOption: whether an option ("--style") is the toolkit's own, which it reads itself.
WindowStart readWindowStart(const std::vector<std::string>& arguments,
                            const std::function<bool(std::string_view)>& toolkitOption = {});

// The first remark of the window's wire trace: the program, its version and its images.
std::string windowTraceHeader(const std::string& version);

}  // namespace quillmate::app
