#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_version.h"
#include "runtime/link_operations.h"
#include "images/image_check.h"
#include "module/module.h"
#include "session/session.h"

namespace quillmate {
namespace {

// Holds the session's running flag for its length, so a second Start is refused; a session
// starts with nothing of the one before (its quit, its write, its rate moves).
class RunningSession {
public:
    explicit RunningSession(SessionContext& context) : context_(context) { context_.startSession(); }
    ~RunningSession() {
        context_.releaseWriteHold();  // however the session ended
        context_.quit.sessionEnds();
    }
    RunningSession(const RunningSession&) = delete;
    RunningSession& operator=(const RunningSession&) = delete;

private:
    SessionContext& context_;
};

// Stand-in images must never reach a real module, and a damaged build must never send a
// header that does not fit its image. Logs why when the flash may not go ahead, and how
// the session then ends.
std::optional<Ending> whyNotFlash(SessionContext& context) {
    if (imagesAreStandIns() && !context.port.reachesSimulatedReceiver()) {
        context.log.append("Stand-in firmware images: this build does not write to a real receiver");
        return Ending::standInRefused;
    }
    if (const std::string problem = verifyBuiltInImages(); !problem.empty()) {
        context.log.append("Built-in firmware images are damaged: " + problem);
        return Ending::flashNotStarted;
    }
    return std::nullopt;
}

// The module stages, between pass-through and the release; each way out sets the ending.
void identifyAndFlash(SessionContext& context, SessionGoal goal, const BridgeState& bridge, SessionRecord& record) {
    context.log.append("Assuming GPS module baudrate " + std::to_string(context.line.linkBaud()) + "bps");
    requestHotRestart(context);
    context.log.append("Detecting GPS module...");
    std::string version;
    if (!readModuleVersion(context, version)) {
        logFailure(context, "No response or no Nemerix GPS module");
        record.ending = Ending::noModule;
        return;
    }
    record.moduleVersion = version;
    const ModuleFirmware* firmware = chooseImageSet(version);
    if (!firmware) {
        context.log.append("Unsupported Nemerix: " + version);
        record.ending = Ending::moduleUnsupported;
        return;
    }
    context.log.append(detectedLine(*firmware));
    record.imageSet = firmware->imageSetName;
    if (goal == SessionGoal::identify) {
        context.log.append("A re-flash would write the " + std::string(firmware->imageSetName) + " image set");
        record.ending = Ending::identified;
        return;
    }
    if (const auto refused = whyNotFlash(context)) {
        record.ending = *refused;
        return;
    }
    const FlashResult flash = flashModule(context, imageSetFor(*firmware), bridge.legacyBridge);
    record.module = flash.reached;
    record.writeSeconds = flash.writeSeconds;
    if (!flash.written) {
        const bool writeBegun = flash.reached != ModuleState::untouched && flash.reached != ModuleState::atProgrammingRate &&
                                flash.reached != ModuleState::inBootLoader;
        record.ending = writeBegun ? Ending::flashFailed : Ending::flashNotStarted;
        return;
    }
    const bool confirmed = confirmRebootAndReset(context);
    record.ending = confirmed ? Ending::confirmed : Ending::notConfirmed;
    if (!confirmed && context.quit.requested()) logFailure(context, {});
}

Ending endingOf(BridgeContact::Outcome outcome) {
    switch (outcome) {
    case BridgeContact::Outcome::noPort: return Ending::noPort;
    case BridgeContact::Outcome::portNotOpened: return Ending::portNotOpened;
    case BridgeContact::Outcome::lineNeverQuiet: return Ending::lineNeverQuiet;
    case BridgeContact::Outcome::noBridge:
    case BridgeContact::Outcome::connected: break;
    }
    return Ending::noBridge;
}

// The stages after contact with the bridge, up to its release.
void runStages(SessionContext& context, SessionGoal goal, BridgeState& bridge, SessionRecord& record) {
    const BridgeVersion version(bridge.bridgeVersion);
    record.bridgeFirmware = version.firmwareLine();
    context.log.append(record.bridgeFirmware);
    if (!version.supported()) {
        context.log.append("This firmware version of Pathwren does not support writing to the GPS module");
        record.ending = Ending::bridgeUnsupported;
        record.passThroughEntered = enterPassThrough(context, bridge, true);
        return;
    }
    context.log.append("Supported Pathwren Firmware detected");
    record.passThroughEntered = enterPassThrough(context, bridge, false);
    if (!record.passThroughEntered) {
        record.ending = Ending::noBridge;
        return;
    }
    identifyAndFlash(context, goal, bridge, record);
    releaseBridge(context, bridge);
    context.log.append("Done.");
}

}  // namespace

const ModuleFirmware* chooseImageSet(std::string_view versionText) {
    for (const ModuleFirmware& firmware : kModuleFirmware)
        if (versionText.find(firmware.version) != std::string_view::npos) return &firmware;
    return nullptr;
}

std::string detectedLine(const ModuleFirmware& firmware) {
    return "Nemerix GPS module with firmware " + std::string(firmware.version) + " detected";
}

SessionRecord runSession(SessionContext& context, SessionGoal goal) {
    SessionRecord record;
    if (context.quit.running()) return record;
    const RunningSession running(context);

    BridgeContact contact = connectBridge(context);
    record.legacyBridge = contact.bridge.legacyBridge;
    if (contact.connected())
        runStages(context, goal, contact.bridge, record);
    else
        record.ending = endingOf(contact.outcome);
    // Whatever way the session ends, a quit or a vanished receiver is what the user needs to know.
    record.interrupted = context.quit.interrupted();
    record.forcedStop = context.quit.forcedStop();
    record.receiverGone = context.port.lineGone();
    record.overNetwork = context.port.reachesOverNetwork();
    return record;
}

}  // namespace quillmate
