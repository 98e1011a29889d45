/*
 * Gathers the checks made before any session and the lines that name the program with its firmware
 * images.
 */
#include "frontend/program_start.h"

#include "images/image_check.h"
#include "images/image_set.h"
#include "link/discovery/simulated_ports.h"

namespace quillmate {

StartProblem startProblem() {
    // The first problem found ends the check, so a bad declaration hides damaged images and gives
    // status 2, not 1.
    if (std::string problem = simulatedPortsProblem(); !problem.empty()) return {std::move(problem), 2};
    if (const std::string problem = verifyBuiltInImages(); !problem.empty())
        return {"the built-in firmware images are damaged: " + problem, 1};
    // The default has an empty problem and status 0, which means go on.
    return {};
}

std::string traceHeader(std::string_view program, std::string_view version) {
    return std::string(program) + " " + std::string(version) + "; firmware images: " + std::string(imageOriginText());
}

std::string versionText(std::string_view program, std::string_view version) {
    return std::string(program) + " " + std::string(version) + "\nFirmware images: " + std::string(imageOriginText()) + "\n";
}

}  // namespace quillmate
