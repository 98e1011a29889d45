/*
 * Reads the running module's version and, after a flash, checks that the new firmware talks. The
 * confirmation goes on to the version only once a position sentence has come and the factory reset
 * has been sent, so the log turns green after both sentences arrived.
 */
#include <algorithm>

#include "runtime/link_operations.h"
#include "module/module.h"
#include "module/module_messages.h"

namespace quillmate {
namespace {

using module_message::bytes;

constexpr std::uint32_t kStatusSentenceMs = 3000;
constexpr std::uint32_t kPositionSentenceMs = 4000;
constexpr std::uint32_t kRestartPauseMs = 1000;
constexpr unsigned kRunningRate = 9600;  // the new firmware always starts at 9600

}  // namespace

void requestHotRestart(SessionContext& context) { sendRaw(context, bytes(module_message::kHotRestart)); }

bool readModuleVersion(SessionContext& context, std::string& text) {
    if (!waitForPattern(context, bytes(module_message::kStatusSentence), 0, kStatusSentenceMs)) return false;
    // The collected line runs from "$PNM" to its LF; both scans stay inside it.
    const auto& rx = context.rxBuffer;
    const auto behindStart = rx.begin() + static_cast<std::ptrdiff_t>(module_message::kStatusSentence.size());
    const auto lineEnd = std::find(behindStart, rx.end(), std::uint8_t{'\n'});
    auto textEnd = lineEnd;
    // The test for an empty range keeps this step back from reaching into "$PNM" itself.
    if (textEnd != behindStart && *(textEnd - 1) == '\r') --textEnd;
    // From "$PNMRX,N12*5A" this cuts "N12"; with no "N" in the line the text becomes empty and the
    // result is still true.
    const auto start = std::find(behindStart, textEnd, std::uint8_t{'N'});
    const auto stop = std::find_if(start, textEnd, [](std::uint8_t c) { return c == '$' || c == '*'; });
    text.assign(start, stop);
    return true;
}

bool confirmRebootAndReset(SessionContext& context) {
    // A flash leaves the port at 38400 or 115200, where sentences sent at 9600 would be
    // unreadable.
    changeRate(context, kRunningRate);
    pumpAndSleep(context, kRestartPauseMs);
    if (!waitForPattern(context, bytes(module_message::kPositionSentence), 0, kPositionSentenceMs)) return false;
    context.log.append("GPS module has rebooted and is sending data ok");
    context.log.append("Sending Factory reset command...");
    sendRaw(context, bytes(module_message::kFactoryReset));
    std::string version;
    if (!readModuleVersion(context, version)) return false;
    context.log.append(version);
    context.log.setColour(LogColour::green);
    return true;
}

}  // namespace quillmate
