#include "link/link_operations.h"
#include "module/module.h"
#include "module/module_messages.h"

namespace quillmate {
namespace {

using module_message::bytes;

constexpr std::uint32_t kRatePauseMs = 300;
constexpr std::uint32_t kBootReplyMs = 1000;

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

    context.log.append("Programming Almanac...");
    sendRaw(context, imageSet.almanacHeader.bytes);
    if (!transferImage(context, imageSet.almanac, imageSet.almanacHeader.flashStart())) {
        context.log.append("Failure to program almanac");
        return false;
    }
    context.log.append("Almanac programming successful");

    context.log.append("Programming Application...");
    sendRaw(context, imageSet.applicationHeader.bytes);
    if (!transferImage(context, imageSet.application, imageSet.applicationHeader.flashStart())) {
        context.log.append("Failure to program application");
        return false;
    }
    context.log.append("Application programming successful");

    sendRaw(context, bytes(module_message::kBootLoaderExit));
    if (!waitForPattern(context, bytes(module_message::kExitReply), 2, kBootReplyMs)) {
        context.log.append("Unable to quit programming mode");
        return false;
    }
    context.log.append("GPS module reported programming ok");
    return true;
}

}  // namespace quillmate
