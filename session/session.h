#pragma once
// One re-programming session, from contact with the bridge to its release.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "images/image_set.h"
#include "link/session_context.h"

namespace quillmate {

// What a session is for: the whole re-flash, or identification only (up to the module's
// version and the image set a re-flash would write; nothing is written to the module but
// the hot restart).
enum class SessionGoal { reflash, identify };

// Runs the whole job. Does nothing when a session is already running on this context.
// context.record tells afterwards how it ended.
void runSession(SessionContext& context, SessionGoal goal = SessionGoal::reflash);

// The ending's name in reports and summaries ("flash-failed").
std::string_view endingName(SessionContext::Ending ending);

// One plain sentence for how a session ended: what happened and what to do next.
std::string endingSentence(const SessionContext::Record& record);

// The firmware recognised in a module's version text, the line that reports it and the
// image set to flash.
struct ModuleChoice {
    std::string_view detectedLine;
    const ImageSet* imageSet;
    std::string_view imageSetName;
};
std::optional<ModuleChoice> chooseImageSet(std::string_view versionText);

}  // namespace quillmate
