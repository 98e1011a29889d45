#include <string>

#include "link/link_operations.h"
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
    context.record.flashStarted = true;  // from here the module's old firmware may be gone
    sendRaw(context, header.bytes);
    if (!transferImage(context, image, header.flashStart())) {
        context.log.append(failureLine);
        return false;
    }
    context.log.append(std::string(name) + " programming successful");
    return true;
}

}  // namespace

bool flashModule(SessionContext& context, const ImageSet& imageSet) {
    // Behind a legacy bridge the module is moved to 115200; the line has always said 230400.
    if (context.legacyBridge) {
        context.log.append("Setting baudrate to 230400bps");
        sendRaw(context, bytes(module_message::kRate115200));
        pumpAndSleep(context, kRatePauseMs);
        context.port.setBaud(115200);
    } else {
        context.log.append("Setting baudrate to 38400bps");
        sendRaw(context, bytes(module_message::kRate38400));
        pumpAndSleep(context, kRatePauseMs);
        context.port.setBaud(38400);
    }
    pumpAndSleep(context, kRatePauseMs);
    context.port.clearReceive();  // sentences at the old rate and noise of the rate change

    sendRaw(context, bytes(module_message::kBootLoaderEntry));
    if (!waitForPattern(context, bytes(module_message::kEntryReply), 2, kBootReplyMs)) {
        context.log.append("RX expected from GPS module");
        return false;
    }

    if (!programImage(context, "Almanac", imageSet.almanacHeader, imageSet.almanac, "Failure to program almanac") ||
        !programImage(context, "Application", imageSet.applicationHeader, imageSet.application,
                      "Failure to program application"))
        return false;

    sendRaw(context, bytes(module_message::kBootLoaderExit));
    if (!waitForPattern(context, bytes(module_message::kExitReply), 2, kBootReplyMs)) {
        context.log.append("Unable to quit programming mode");
        return false;
    }
    context.log.append("GPS module reported programming ok");
    return true;
}

}  // namespace quillmate
