#include "bridge/bridge.h"
#include "bridge/bridge_commands.h"
#include "bridge/hex_codec.h"
#include "bridge/legacy_rate_move.h"
#include "runtime/link_operations.h"

namespace quillmate {

namespace {

constexpr std::uint32_t kRateCheckReplyMs = 200;
constexpr std::uint32_t kReleasePauseMs = 300;
constexpr unsigned kPassThroughRate = 9600;
constexpr unsigned kReleaseRate = 300;  // a newer bridge leaves pass-through when it sees it

}  // namespace

bool enterPassThrough(SessionContext& context, BridgeState& bridge, bool closeAfter) {
    if (bridge.legacyBridge && !moveLegacyLinkBack(context, bridge, kRateCheckReplyMs)) return false;
    if (context.quit.requested()) {  // the bridge still takes commands: nothing to release
        context.port.close();
        return false;
    }
    {
        const RateMove move(context);
        sendHexCommand(context, bridge_command::kPassThrough);
        if (!bridge.legacyBridge) {
            pumpAndSleep(context, bridge_command::kRateMovePauseMs);
            changeRate(context, kPassThroughRate);
            pumpAndSleep(context, bridge_command::kRateMovePauseMs);
        }
    }
    if (!bridge.legacyBridge) context.port.clearReceive();
    if (closeAfter) context.port.close();
    return true;
}

void releaseBridge(SessionContext& context, const BridgeState& bridge) {
    // Frame bytes still on their way would reach the bridge after its release as commands.
    if (context.quit.forcedStop()) letLineRunDry(context);
    context.releaseWriteHold();
    if (!bridge.legacyBridge) {
        changeRate(context, kPassThroughRate);
        holdRate(context, kReleasePauseMs);
        changeRate(context, kReleaseRate);
        holdRate(context, kReleasePauseMs);
        changeRate(context, kPassThroughRate);
    }
    context.port.close();
}

}  // namespace quillmate
