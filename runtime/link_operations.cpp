#include "runtime/link_operations.h"

#include <algorithm>

#include "link/port/deadline.h"

namespace quillmate {
namespace {

// A wait that would poll without a pause sleeps on the port for at most this long instead,
// and one that would sleep 10 ms between polls sleeps on the port for that long; either
// wakes the moment bytes arrive.
constexpr std::uint32_t kCountPollMs = 1;
constexpr std::uint32_t kPatternPollMs = 10;
constexpr std::uint8_t kLineFeed = 0x0A;
// The most a device holds beyond the reach of a flush: a pseudo-terminal keeps up to 4 KB,
// USB converters less.
constexpr std::uint64_t kDeviceHeldBytes = 4096;
constexpr std::uint32_t kRunDryMarginMs = 20;
// A peer that sends without pause keeps bytes waiting for ever: a wait taking them looks at
// its deadline and the quit at least this often.
constexpr int kBytesBetweenChecks = 256;

int waitingBytes(SerialPort& port) { return std::max(port.bytesWaiting(), 0); }

// After byte broke a match of `matched` pattern bytes: how many pattern bytes the stream now
// matches, counting byte itself (the longest tail of what was matched plus byte that is a
// start of the pattern).
std::size_t rematch(std::span<const std::uint8_t> pattern, std::size_t matched, std::uint8_t byte) {
    for (std::size_t keep = matched; keep-- > 0;) {
        // The last `keep` matched bytes followed by byte, against the pattern's first keep + 1.
        if (pattern[keep] == byte && std::equal(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(keep),
                                                pattern.begin() + static_cast<std::ptrdiff_t>(matched - keep)))
            return keep + 1;
    }
    return 0;
}

}  // namespace

void pumpAndSleep(SessionContext& context, std::uint32_t ms) {
    if (context.line.inRateMove()) return holdRate(context, ms);
    const Deadline pause(context.clock, ms);
    // A signal can cut the port's sleep short; the pause goes on unless it asked to quit.
    while (!context.pumpEvents() && pause.elapsed() < ms) context.port.idle(ms - pause.elapsed());
}

void holdRate(SessionContext& context, std::uint32_t ms) {
    const Deadline pause(context.clock, ms);
    while (pause.elapsed() < ms) {
        context.pumpEvents();
        context.port.idle(ms - pause.elapsed());
    }
}

void sendRaw(SessionContext& context, std::span<const std::uint8_t> bytes) {
    if (context.quit.requested() && !context.line.inRateMove()) return;
    context.port.setWriteNoWait(1);
    context.port.write(bytes.data(), static_cast<int>(bytes.size()));
}

void logFailure(SessionContext& context, std::string_view line) {
    if (!context.quit.requested()) return context.log.append(line);
    if (context.quit.sayStoppedOnce()) context.log.append("Stopped by the user");
}

void changeRate(SessionContext& context, unsigned rate) {
    context.port.setBaud(rate);
    context.line.rateSet(rate);
}

void letLineRunDry(SessionContext& context) {
    if (context.line.portRate() == 0) return;
    const std::uint64_t ms = kDeviceHeldBytes * SerialPort::kBitsPerByte * 1000 / context.line.portRate() + kRunDryMarginMs;
    holdRate(context, static_cast<std::uint32_t>(ms));
}

bool waitForCount(SessionContext& context, int count, std::uint32_t timeoutMs) {
    const Deadline deadline(context.clock, timeoutMs + context.port.roundTripMs());
    while (!deadline.passed() && waitingBytes(context.port) < count) {
        if (context.pumpEvents()) return false;
        context.port.waitForInput(std::min(kCountPollMs, std::max<std::uint32_t>(deadline.remaining(), 1)));
    }
    return waitingBytes(context.port) >= count;
}

bool waitForPattern(SessionContext& context, std::span<const std::uint8_t> pattern, int total,
                    std::uint32_t timeoutMs) {
    auto& rx = context.rxBuffer;
    const std::size_t patternLength = pattern.size();
    std::size_t matched = 0;
    if (patternLength == 0 || patternLength > rx.size()) return false;
    const Deadline deadline(context.clock, timeoutMs + context.port.roundTripMs());
    while (!deadline.passed()) {
        if (context.pumpEvents()) return false;
        context.port.waitForInput(std::min(kPatternPollMs, std::max<std::uint32_t>(deadline.remaining(), 1)));
        for (int taken = 1; waitingBytes(context.port) > 0; ++taken) {
            if (taken % kBytesBetweenChecks == 0 && (deadline.passed() || context.pumpEvents())) return false;
            std::uint8_t byte = 0;
            if (context.port.read(&byte, 1) != 1) break;
            if (matched < patternLength) {
                if (byte == pattern[matched]) {
                    rx[matched++] = byte;
                } else {
                    matched = rematch(pattern, matched, byte);
                    std::copy_n(pattern.begin(), matched, rx.begin());
                }
                if (total > 0 && matched == static_cast<std::size_t>(total)) return true;
                continue;
            }
            if (matched >= rx.size()) return false;  // the reply would run past rxBuffer
            rx[matched++] = byte;
            if (total == 0 && byte == kLineFeed) return true;
            if (total > 0 && matched == static_cast<std::size_t>(total)) return true;
        }
    }
    return false;
}

}  // namespace quillmate
