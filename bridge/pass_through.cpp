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
    if (context.legacyBridge && !moveLegacyLinkBack(context, kRateCheckReplyMs)) return false;
    if (context.quitRequested) {  // the bridge still takes commands: nothing to release
        context.port.close();
        return false;
    }
    {
        const RateMove move(context);
        sendHexCommand(context, bridge_command::kPassThrough);
        context.record.passThroughEntered = true;
        if (!context.legacyBridge) {
            pumpAndSleep(context, bridge_command::kRateMovePauseMs);
            changeRate(context, kPassThroughRate);
            pumpAndSleep(context, bridge_command::kRateMovePauseMs);
        }
    }
    if (!context.legacyBridge) context.port.clearReceive();
    if (closeAfter) context.port.close();
    return true;
}

void releaseBridge(SessionContext& context) {
    // Frame bytes still on their way would reach the bridge after its release as commands.
    if (context.record.forcedStop) letLineRunDry(context);
    if (!context.legacyBridge) {
        changeRate(context, kPassThroughRate);
        holdRate(context, kReleasePauseMs);
        changeRate(context, kReleaseRate);
        holdRate(context, kReleasePauseMs);
        changeRate(context, kPassThroughRate);
    }
    context.port.close();
}

}  // namespace quillmate
