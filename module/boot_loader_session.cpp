#include <string>

#include "runtime/link_operations.h"
#include "module/module.h"
#include "module/module_messages.h"

namespace quillmate {
namespace {

using module_message::bytes;

constexpr std::uint32_t kRatePauseMs = 300;
constexpr std::uint32_t kBootReplyMs = 1000;

// Announces one image with its header and serves it; the boot loader asks for it at once.
bool programImage(SessionContext& context, std::string_view name, const ProgramHeader& header,
                  std::span<const std::uint8_t> image, std::string_view failureLine) {
    context.log.append("Programming " + std::string(name) + "...");
    sendRaw(context, header.bytes);
    if (!transferImage(context, image, header.flashStart())) {
        logFailure(context, failureLine);
        return false;
    }
    context.log.append(std::string(name) + " programming successful");
    return true;
}

// Moves the module to the programming rate and the port after it: behind a legacy bridge to
// 115200, where the line has always said 230400.
unsigned programmingRate(bool legacy) { return legacy ? 115200 : 38400; }

void moveToProgrammingRate(SessionContext& context, bool legacy, ModuleState& reached) {
    const RateMove move(context);
    context.log.append(legacy ? "Setting baudrate to 230400bps" : "Setting baudrate to 38400bps");
    sendRaw(context, bytes(legacy ? module_message::kRate115200 : module_message::kRate38400));
    reached = ModuleState::atProgrammingRate;
    pumpAndSleep(context, kRatePauseMs);
    changeRate(context, programmingRate(legacy));
    pumpAndSleep(context, kRatePauseMs);
}

// The almanac, the application and the exit: the stretch a quit may not cut short.
bool writeImages(SessionContext& context, const ImageSet& imageSet, FlashResult& result) {
    ModuleState& reached = result.reached;
    context.quit.writeBegins(imageSet.almanac.size() + imageSet.application.size(), context.line.portRate());
    result.writeSeconds = context.quit.writeSecondsLeft();
    reached = ModuleState::writingAlmanac;
    if (!programImage(context, "Almanac", imageSet.almanacHeader, imageSet.almanac, "Failure to program almanac"))
        return false;
    // From the application's header on the old firmware may be gone.
    reached = ModuleState::writingApplication;
    context.quit.applicationWriteBegins();
    if (!programImage(context, "Application", imageSet.applicationHeader, imageSet.application,
                      "Failure to program application"))
        return false;
    reached = ModuleState::imagesWritten;
    sendRaw(context, bytes(module_message::kBootLoaderExit));
    if (!waitForPattern(context, bytes(module_message::kExitReply), 2, kBootReplyMs)) {
        logFailure(context, "Unable to quit programming mode");
        return false;
    }
    reached = ModuleState::written;
    context.log.append("GPS module reported programming ok");
    return true;
}

}  // namespace

FlashResult flashModule(SessionContext& context, const ImageSet& imageSet, bool legacyBridge) {
    FlashResult result;
    if (!context.quit.requested()) {  // none starts after a quit
        // Held from before the boot loader is entered: a module left in it cannot be reached
        // again, and the system's answer, which may take its time, comes while a quit still
        // ends the session rather than the write.
        context.quit.writeBegins(imageSet.almanac.size() + imageSet.application.size(), programmingRate(legacyBridge));
        context.takeWriteHold();
        moveToProgrammingRate(context, legacyBridge, result.reached);
    }
    if (context.quit.requested()) {
        context.releaseWriteHold();
        logFailure(context, {});
        return result;
    }
    context.port.clearReceive();  // sentences at the old rate and noise of the rate change

    sendRaw(context, bytes(module_message::kBootLoaderEntry));
    result.reached = ModuleState::inBootLoader;
    if (!waitForPattern(context, bytes(module_message::kEntryReply), 2, kBootReplyMs)) {
        context.releaseWriteHold();
        logFailure(context, "RX expected from GPS module");
        return result;
    }
    if (context.quit.requested()) {
        context.releaseWriteHold();
        logFailure(context, {});
        return result;
    }

    context.quit.beginWritePhase();
    result.written = writeImages(context, imageSet, result);
    context.quit.endWritePhase();
    // A forced stop's last frames still reach the module while the line runs dry: the hold
    // lasts until then (the bridge's release lets go of it).
    if (!context.quit.forcedStop()) context.releaseWriteHold();
    return result;
}

}  // namespace quillmate
