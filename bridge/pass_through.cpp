#include "bridge/bridge.h"
#include "bridge/bridge_commands.h"
#include "bridge/hex_codec.h"
#include "bridge/legacy_rate_move.h"
#include "link/link_operations.h"

namespace quillmate {

namespace {

constexpr std::uint32_t kRateCheckReplyMs = 200;
constexpr std::uint32_t kReleasePauseMs = 300;
constexpr unsigned kPassThroughRate = 9600;
constexpr unsigned kReleaseRate = 300;  // a newer bridge leaves pass-through when it sees it

}  // namespace

bool enterPassThrough(SessionContext& context, bool closeAfter) {
    if (context.legacyBridge) {
        const std::string_view rateCommand =
            context.linkBaud == 4800 ? bridge_command::kRate4800 : bridge_command::kRate9600;
        if (!moveLegacyLinkRate(context, rateCommand, static_cast<unsigned>(context.linkBaud), kRateCheckReplyMs))
            return false;
    }
    sendHexCommand(context, bridge_command::kPassThrough);
    if (!context.legacyBridge) {
        pumpAndSleep(context, bridge_command::kRateMovePauseMs);
        context.port.setBaud(kPassThroughRate);
        pumpAndSleep(context, bridge_command::kRateMovePauseMs);
        context.port.clearReceive();
    }
    if (closeAfter) context.port.close();
    return true;
}

void releaseBridge(SessionContext& context) {
    if (!context.legacyBridge) {
        context.port.setBaud(kPassThroughRate);
        holdRate(context, kReleasePauseMs);
        context.port.setBaud(kReleaseRate);
        holdRate(context, kReleasePauseMs);
        context.port.setBaud(kPassThroughRate);
    }
    context.port.close();
}

}  // namespace quillmate
