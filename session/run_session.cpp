#include <array>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_version.h"
#include "images/image_check.h"
#include "module/module.h"
#include "session/session.h"

namespace quillmate {
namespace {

struct KnownFirmware {
    std::string_view version;
    std::string_view detectedLine;
    const ImageSet* imageSet;
};

// Looked for in this order; the first one the version text contains decides.
const std::array<KnownFirmware, 3> kKnownFirmware = {{
    {"4.0.13_PROD", "Nemerix GPS module with firmware 4.0.13_PROD detected", &ns1030aImageSet},
    {"3.2.7.2", "Nemerix GPS module with firmware 3.2.7.2 detected", &ns1030ImageSet},
    {"2.0.11.0", "Nemerix GPS module with firmware 2.0.11.0 detected", &ns1030ImageSet},
}};

// Holds the session's running flag for its length, so a second Start is refused.
class RunningSession {
public:
    explicit RunningSession(SessionContext& context) : context_(context) { context_.sessionRunning = true; }
    ~RunningSession() { context_.sessionRunning = false; }
    RunningSession(const RunningSession&) = delete;
    RunningSession& operator=(const RunningSession&) = delete;

private:
    SessionContext& context_;
};

// Stand-in images must never reach a real module, and a damaged build must never send a
// header that does not fit its image. Logs why when the flash may not go ahead.
bool mayFlash(SessionContext& context) {
    if (imagesAreStandIns() && !context.port.reachesSimulatedReceiver()) {
        context.log.append("Stand-in firmware images: this build does not write to a real receiver");
        return false;
    }
    if (const std::string problem = verifyBuiltInImages(); !problem.empty()) {
        context.log.append("Built-in firmware images are damaged: " + problem);
        return false;
    }
    return true;
}

void identifyAndFlash(SessionContext& context) {
    context.log.append("Assuming GPS module baudrate " + std::to_string(context.linkBaud) + "bps");
    requestHotRestart(context);
    context.log.append("Detecting GPS module...");
    std::string version;
    if (!readModuleVersion(context, version)) {
        context.log.append("No response or no Nemerix GPS module");
        return;
    }
    const auto choice = chooseImageSet(version);
    if (!choice) {
        context.log.append("Unsupported Nemerix: " + version);
        return;
    }
    context.log.append(choice->detectedLine);
    if (!mayFlash(context)) return;
    if (flashModule(context, *choice->imageSet)) confirmRebootAndReset(context);
}

}  // namespace

std::optional<ModuleChoice> chooseImageSet(std::string_view versionText) {
    for (const KnownFirmware& known : kKnownFirmware)
        if (versionText.find(known.version) != std::string_view::npos)
            return ModuleChoice{known.detectedLine, known.imageSet};
    return std::nullopt;
}

void runSession(SessionContext& context) {
    if (context.sessionRunning) return;
    const RunningSession running(context);
    context.quitRequested = false;

    if (!connectBridge(context)) return;
    const BridgeVersion bridge(context.bridgeVersion);
    context.log.append(bridge.firmwareLine());
    if (!bridge.supported()) {
        context.log.append("This firmware version of Pathwren does not support writing to the GPS module");
        enterPassThrough(context, true);
        return;
    }
    context.log.append("Supported Pathwren Firmware detected");
    if (!enterPassThrough(context, false)) return;
    identifyAndFlash(context);
    releaseBridge(context);
    context.log.append("Done.");
}

}  // namespace quillmate
