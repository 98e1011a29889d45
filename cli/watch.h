#pragma once
// A re-flashing station: quillmate-cli --watch waits for receivers to be plugged in and
// re-flashes each as it appears, several at once, each once per plug-in.
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/host_services.h"
#include "frontend/unsafe_notices.h"
#include "session/session.h"

namespace quillmate::cli {

inline constexpr int kWatchLookMs = 500;  // how often the system's serial devices are looked at

// Runs the watch until --watch-count sessions have ended or a quit: with no session running
// a quit ends it at once; with sessions running they follow the quit rule and nothing new
// starts. Each session first says what unsafeNotices finds would disturb it. Returns the exit
// status: 0 when every session was green (identified, with --identify), else 1.
int runWatch(const CliOptions& options, SessionGoal goal, Console& console, QuitRequest& pump, WriteHold& writeHold,
             const UnsafeNotices& unsafeNotices = systemUnsafeNotices);

}  // namespace quillmate::cli
