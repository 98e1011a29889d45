#include <array>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_version.h"
#include "link/link_operations.h"
#include "images/image_check.h"
#include "module/module.h"
#include "session/session.h"

namespace quillmate {
namespace {

struct KnownFirmware {
    std::string_view version;
    std::string_view detectedLine;
    const ImageSet* imageSet;
    std::string_view imageSetName;
};

// Looked for in this order; the first one the version text contains decides.
const std::array<KnownFirmware, 3> kKnownFirmware = {{
    {"4.0.13_PROD", "Nemerix GPS module with firmware 4.0.13_PROD detected", &ns1030aImageSet, "NS1030A"},
    {"3.2.7.2", "Nemerix GPS module with firmware 3.2.7.2 detected", &ns1030ImageSet, "NS1030"},
    {"2.0.11.0", "Nemerix GPS module with firmware 2.0.11.0 detected", &ns1030ImageSet, "NS1030"},
}};

using Ending = SessionContext::Ending;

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
        context.record.ending = Ending::standInRefused;
        return false;
    }
    if (const std::string problem = verifyBuiltInImages(); !problem.empty()) {
        context.log.append("Built-in firmware images are damaged: " + problem);
        context.record.ending = Ending::flashFailed;
        return false;
    }
    return true;
}

// The module stages, between pass-through and the release; each way out sets the ending.
void identifyAndFlash(SessionContext& context, SessionGoal goal) {
    context.log.append("Assuming GPS module baudrate " + std::to_string(context.linkBaud) + "bps");
    requestHotRestart(context);
    context.log.append("Detecting GPS module...");
    std::string version;
    if (!readModuleVersion(context, version)) {
        logFailure(context, "No response or no Nemerix GPS module");
        context.record.ending = Ending::noModule;
        return;
    }
    context.record.moduleVersion = version;
    const auto choice = chooseImageSet(version);
    if (!choice) {
        context.log.append("Unsupported Nemerix: " + version);
        context.record.ending = Ending::moduleUnsupported;
        return;
    }
    context.log.append(choice->detectedLine);
    context.record.imageSet = choice->imageSetName;
    if (goal == SessionGoal::identify) {
        context.log.append("A re-flash would write the " + std::string(choice->imageSetName) + " image set");
        context.record.ending = Ending::identified;
        return;
    }
    if (!mayFlash(context)) return;
    if (!flashModule(context, *choice->imageSet)) {
        context.record.ending = Ending::flashFailed;
        return;
    }
    const bool confirmed = confirmRebootAndReset(context);
    context.record.ending = confirmed ? Ending::confirmed : Ending::notConfirmed;
    if (!confirmed && context.quitRequested) logFailure(context, {});
}

// Whatever way the session ends, a quit or a vanished receiver is what the user needs to know.
void noteHowItEnded(SessionContext& context) {
    context.record.receiverGone = context.port.lineGone();
}

}  // namespace

std::optional<ModuleChoice> chooseImageSet(std::string_view versionText) {
    for (const KnownFirmware& known : kKnownFirmware)
        if (versionText.find(known.version) != std::string_view::npos)
            return ModuleChoice{known.detectedLine, known.imageSet, known.imageSetName};
    return std::nullopt;
}

void runSession(SessionContext& context, SessionGoal goal) {
    if (context.sessionRunning) return;
    const RunningSession running(context);
    context.quitRequested = false;
    context.quitSeen = QuitLevel::none;
    context.writePhase = false;
    context.stopAfterWrite = false;
    context.stopLogged = false;
    context.rateMoveDepth = 0;
    context.legacyExcursion = false;
    context.record = {};

    if (!connectBridge(context)) return noteHowItEnded(context);
    const BridgeVersion bridge(context.bridgeVersion);
    context.record.bridgeFirmware = bridge.firmwareLine();
    context.log.append(context.record.bridgeFirmware);
    if (!bridge.supported()) {
        context.log.append("This firmware version of Pathwren does not support writing to the GPS module");
        context.record.ending = Ending::bridgeUnsupported;
        enterPassThrough(context, true);
        return noteHowItEnded(context);
    }
    context.log.append("Supported Pathwren Firmware detected");
    if (!enterPassThrough(context, false)) {
        context.record.ending = Ending::noBridge;
        return noteHowItEnded(context);
    }
    identifyAndFlash(context, goal);
    releaseBridge(context);
    context.log.append("Done.");
    noteHowItEnded(context);
}

}  // namespace quillmate
