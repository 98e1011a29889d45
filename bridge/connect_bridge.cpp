#include <algorithm>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_commands.h"
#include "bridge/bridge_version.h"
#include "bridge/hex_codec.h"
#include "bridge/legacy_rate_move.h"
#include "link/port/deadline.h"
#include "runtime/link_operations.h"
#include "runtime/session_port.h"

namespace quillmate {
namespace {

constexpr int kProbeAttempts = 20;
constexpr int kLastAttemptAt9600 = 10;  // attempts 0..10 at 9600, 11..19 at 4800
constexpr std::uint32_t kDrainPauseMs = 100;
// A peer that never falls silent would hold the drain forever; after this many pauses the
// attempt probes anyway, so the 20 attempts always come to an end.
constexpr int kLongestDrainPauses = 50;
// The probing as a whole, beside each probe's round trip on a far port: a bridge that never
// answers is given up after about 12 s, and a line that never falls quiet after this.
constexpr std::uint32_t kProbingMs = 30000;
constexpr std::uint32_t kProbeReplyMs = 500;
constexpr std::uint32_t kVersionReplyMs = 500;
constexpr std::uint32_t kRateCheckReplyMs = 100;
constexpr int kVersionBytes = static_cast<int>(BridgeVersion::kLength);

// Waits for 100 ms in which nothing arrived. False when the line never fell quiet before
// the probing's deadline or the longest drain.
bool lineFellQuiet(SessionContext& context, const Deadline& probing) {
    for (int pauses = 0; pauses < kLongestDrainPauses && !context.quit.requested() && !probing.passed(); ++pauses) {
        context.port.clearReceive();
        pumpAndSleep(context, kDrainPauseMs);
        if (context.port.bytesWaiting() <= 0) return true;
    }
    return false;
}

bool probeAnswered(SessionContext& context) {
    sendHexCommand(context, bridge_command::kPing);
    return readHexBytes(context, 1, kProbeReplyMs) == 1 && context.rxBuffer[0] == 0;
}

BridgeContact fail(SessionContext& context, std::string_view line,
                   BridgeContact::Outcome outcome = BridgeContact::Outcome::noBridge) {
    logFailure(context, line);
    context.port.close();
    return {outcome, {}};
}

}  // namespace

BridgeContact connectBridge(SessionContext& context) {
    context.log.clear();
    context.log.setColour(LogColour::window);
    std::string notFound;
    const std::optional<PortTarget> port = discoverPort(context, notFound);
    context.line.bridgeListensAt(9600);
    if (!port) {
        context.log.append(notFound.empty() ? "no virtual comport found" : notFound);
        return {BridgeContact::Outcome::noPort, {}};
    }
    // A port picked by hand has no device name: its brackets stay empty.
    const std::string name = port->name() + ": [" + context.line.portDeviceName() + "]";
    context.log.append("VCP found on " + name);
    context.line.opening(*port);
    if (context.port.open(context.line.portIndex(), SerialPort::kQueueSize, SerialPort::kQueueSize) != 0) {
        // An open still reaching its server ends early on the user's quit: that is a stop.
        context.pumpEvents();
        logFailure(context, "The port could not be opened");
        return {BridgeContact::Outcome::portNotOpened, {}};
    }
    context.log.append(name + " opened...");
    changeRate(context, context.line.linkBaud());

    const Deadline probing(context.clock, kProbingMs + kProbeAttempts * context.port.roundTripMs());
    bool answered = false;
    bool everQuiet = false;
    for (int attempt = 0; attempt < kProbeAttempts && !answered && !context.quit.requested() && !probing.passed();
         ++attempt) {
        everQuiet = lineFellQuiet(context, probing) || everQuiet;
        answered = probeAnswered(context);
        if (!answered && attempt == kLastAttemptAt9600) {
            context.line.bridgeListensAt(4800);
            changeRate(context, 4800);
        }
    }
    if (!answered)
        return fail(context, "Failed to connect to Pathwren",
                    everQuiet || context.quit.requested() ? BridgeContact::Outcome::noBridge
                                                       : BridgeContact::Outcome::lineNeverQuiet);

    context.port.clearReceive();
    sendHexCommand(context, bridge_command::kVersion);
    int r = readHexBytes(context, kVersionBytes, kVersionReplyMs);
    if (r == 0) return fail(context, "No response from Pathwren");
    if (r != kVersionBytes) return fail(context, "Expected 18 hex-char, received: " + std::to_string(r));
    const BridgeVersion version = BridgeVersion::fromReply(std::span(context.rxBuffer).first<BridgeVersion::kLength>());
    BridgeContact contact{BridgeContact::Outcome::connected, {version.record(), version.legacy(), false}};
    if (contact.bridge.legacyBridge && !moveLegacyLinkToFastRate(context, contact.bridge, kRateCheckReplyMs))
        contact.outcome = BridgeContact::Outcome::noBridge;
    return contact;
}

}  // namespace quillmate
