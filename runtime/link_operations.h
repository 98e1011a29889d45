#pragma once
// What every exchange with the bridge and the module goes through: pauses that keep the
// window alive, rate changes, sends, and waits for a count or a pattern.
// None of them logs; their callers report failures in their own words.
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/session_context.h"

namespace quillmate {

// Handles pending events, then lets ms pass (a fixed pause around rate changes and commands).
// A quit request ends the pause at once, but inside a rate move.
void pumpAndSleep(SessionContext& context, std::uint32_t ms);

// A rate move: a rate command or sentence, its pause, the port's rate change and the pause
// after it. Once begun it runs whole: a quit inside it takes effect when it is complete, so
// neither side is left at a rate the other does not know.
class RateMove {
public:
    explicit RateMove(SessionContext& context) : context_(context) { context_.line.enterRateMove(); }
    ~RateMove() { context_.line.leaveRateMove(); }
    RateMove(const RateMove&) = delete;
    RateMove& operator=(const RateMove&) = delete;

private:
    SessionContext& context_;
};

// Logs why a stage failed. After a quit the waits fail because the user stopped the session,
// not because the receiver did: that is said instead, once.
void logFailure(SessionContext& context, std::string_view line);

// Sets the port's rate and remembers it.
void changeRate(SessionContext& context, unsigned rate);

// After a forced stop: lets what the device already holds (and no flush recalls) leave at the
// rate in force, before anything changes the line.
void letLineRunDry(SessionContext& context);

// The same pause, which a quit request does not cut short: the bridge leaves pass-through
// only when it sees a rate held for its whole time, so the release must run whole however
// the session ends.
void holdRate(SessionContext& context, std::uint32_t ms);

// Hands the bytes to the port and returns at once, before they are on the line. After a quit
// nothing more is sent, but the commands of a rate move.
void sendRaw(SessionContext& context, std::span<const std::uint8_t> bytes);

// True when at least count received bytes are waiting; reads nothing.
bool waitForCount(SessionContext& context, int count, std::uint32_t timeoutMs);

// Reads byte by byte until the pattern has been seen and the reply behind it collected into
// rxBuffer from index 0: total bytes in all, or with total 0 up to and including the first
// LF behind the pattern. Bytes ahead of the pattern are lost; bytes behind the reply stay
// queued. A byte that breaks a partial match is tried again as the start of the pattern, so
// "$$PNM" or "BBR" is still found. A reply that would run past the end of rxBuffer ends the
// wait with false.
bool waitForPattern(SessionContext& context, std::span<const std::uint8_t> pattern, int total,
                    std::uint32_t timeoutMs);

}  // namespace quillmate
