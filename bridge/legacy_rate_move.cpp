#include "bridge/legacy_rate_move.h"

#include <algorithm>
#include <string>

#include "bridge/bridge_commands.h"
#include "bridge/bridge_version.h"
#include "bridge/hex_codec.h"
#include "link/link_operations.h"

namespace quillmate {
namespace {

constexpr int kVersionBytes = static_cast<int>(BridgeVersion::kLength);

}  // namespace

bool moveLegacyLinkRate(SessionContext& context, std::string_view rateCommand, unsigned rate,
                        std::uint32_t replyMs) {
    sendHexCommand(context, rateCommand);
    pumpAndSleep(context, bridge_command::kRateMovePauseMs);
    context.port.setBaud(rate);
    pumpAndSleep(context, bridge_command::kRateMovePauseMs);
    context.port.clearReceive();
    sendHexCommand(context, bridge_command::kVersion);
    const int r = readHexBytes(context, kVersionBytes, replyMs);
    std::string problem;
    if (r != kVersionBytes) {
        // The bridge maker's own wording says 8 where 18 are read; support notes quote it so.
        problem = "Wrong number of hex-chars received, expected 8, received " + std::to_string(r);
    } else if (!BridgeVersion(context.bridgeVersion).confirmedBy(std::span(context.rxBuffer).first<BridgeVersion::kLength>())) {
        problem = "Communication problem with Microcontroller";
    }
    if (problem.empty()) return true;
    context.log.append(problem);
    context.port.close();
    return false;
}

}  // namespace quillmate
