/*
 * Changes the rate at both ends of the link, then asks for the version record to see whether they
 * still understand each other. legacyExcursion marks a link that has left its base rate: it is set
 * before the outward move and cleared by moveBack, so a quit noticed in confirmMove still finds
 * out whether a move back is due.
 */
#include "bridge/legacy_rate_move.h"

#include <string>

#include "bridge/bridge_commands.h"
#include "bridge/bridge_version.h"
#include "bridge/hex_codec.h"
#include "runtime/link_operations.h"

namespace quillmate {
namespace {

constexpr int kVersionBytes = static_cast<int>(BridgeVersion::kLength);
constexpr unsigned kFastLinkRate = 250000;

// The command must go out at the old rate, where the bridge still listens, so the host changes its
// own rate only after the first pause.
void moveRate(SessionContext& context, std::string_view rateCommand, unsigned rate) {
    const RateMove move(context);
    sendHexCommand(context, rateCommand);
    pumpAndSleep(context, bridge_command::kRateMovePauseMs);
    changeRate(context, rate);
    pumpAndSleep(context, bridge_command::kRateMovePauseMs);
}

void moveBack(SessionContext& context, BridgeState& bridge) {
    moveRate(context, context.line.linkBaud() == 4800 ? bridge_command::kRate4800 : bridge_command::kRate9600,
             context.line.linkBaud());
    bridge.legacyExcursion = false;
}

// The move back needs the port open, so the close comes last.
bool stopAfterQuit(SessionContext& context, BridgeState& bridge) {
    logFailure(context, {});
    if (bridge.legacyExcursion) moveBack(context, bridge);
    context.port.close();
    return false;
}

// Reads the version record again at the new rate; it must confirm the one read at first.
bool confirmMove(SessionContext& context, BridgeState& bridge, std::uint32_t replyMs) {
    if (context.quit.requested()) return stopAfterQuit(context, bridge);
    // Characters left from before the move would otherwise be counted into the new reply.
    context.port.clearReceive();
    sendHexCommand(context, bridge_command::kVersion);
    const int r = readHexBytes(context, kVersionBytes, replyMs);
    if (context.quit.requested()) return stopAfterQuit(context, bridge);
    std::string problem;
    if (r != kVersionBytes) {
        // The bridge maker's own wording says 8 where 18 are read; support notes quote it so.
        problem = "Wrong number of hex-chars received, expected 8, received " + std::to_string(r);
    } else if (!BridgeVersion(bridge.bridgeVersion).confirmedBy(std::span(context.rxBuffer).first<BridgeVersion::kLength>())) {
        problem = "Communication problem with Microcontroller";
    }
    if (problem.empty()) return true;
    context.log.append(problem);
    context.port.close();
    return false;
}

}  // namespace

bool moveLegacyLinkToFastRate(SessionContext& context, BridgeState& bridge, std::uint32_t replyMs) {
    if (context.quit.requested()) return stopAfterQuit(context, bridge);
    bridge.legacyExcursion = true;
    moveRate(context, bridge_command::kRate250000, kFastLinkRate);
    return confirmMove(context, bridge, replyMs);
}

bool moveLegacyLinkBack(SessionContext& context, BridgeState& bridge, std::uint32_t replyMs) {
    // After a quit the move runs only if the link is still away; without one it runs whatever the
    // flag says. moveBack clears the flag, so stopAfterQuit does not move a second time.
    if (bridge.legacyExcursion || !context.quit.requested()) moveBack(context, bridge);
    return confirmMove(context, bridge, replyMs);
}

}  // namespace quillmate
