#pragma once
// One re-programming session, from contact with the bridge to its release.
#include <cstdint>
#include <optional>
#include <string_view>

#include "images/image_set.h"
#include "link/session_context.h"

namespace quillmate {

// Runs the whole job. Does nothing when a session is already running on this context.
void runSession(SessionContext& context);

// The firmware recognised in a module's version text, the line that reports it and the
// image set to flash.
struct ModuleChoice {
    std::string_view detectedLine;
    const ImageSet* imageSet;
};
std::optional<ModuleChoice> chooseImageSet(std::string_view versionText);

}  // namespace quillmate
