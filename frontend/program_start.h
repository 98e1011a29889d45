#pragma once
// What both programs, the command line and the window, check and say as they start.
#include <string>
#include <string_view>

namespace quillmate {

// Why the program may not run its sessions, as the command line says it after its name (the
// window starts it with a capital); empty when it may. exitStatus is
// the status the program ends with then: 2 for a declaration of simulated ports it cannot
// take, 1 for damaged built-in firmware images.
struct StartProblem {
    std::string problem;
    int exitStatus = 0;
};
StartProblem startProblem();

// The first remark of a wire trace: the program, its version and the images it carries.
std::string traceHeader(std::string_view program, std::string_view version);
// What --version says: the same facts, a line each.
std::string versionText(std::string_view program, std::string_view version);

}  // namespace quillmate
