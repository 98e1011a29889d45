// The waits on byte streams, in virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "runtime/link_operations.h"
#include "os/system_sleep.h"
#include "support/virtual_link.h"

namespace quillmate {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::span<const std::uint8_t> pat(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct LinkFixture : ::testing::Test, testing::VirtualLink {
    std::string rx(std::size_t n) const { return {context.rxBuffer.begin(), context.rxBuffer.begin() + n}; }
};

struct PatternCase {
    const char* name;
    std::string stream;  // delivered at 5 ms
    std::string pattern;
    int total;
    std::uint32_t timeout;
    bool result;
    std::string collected;  // rxBuffer from index 0 after the call
    int leftQueued;         // bytes still waiting afterwards
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class PatternWait : public LinkFixture, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternWait, MatchesCollectsAndLeavesTheRestQueued) {
    const PatternCase& c = GetParam();
    port.deliverAt(5, bytes(c.stream));
    const bool result = waitForPattern(context, pat(c.pattern), c.total, c.timeout);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rx(c.collected.size()), c.collected);
    EXPECT_EQ(port.bytesWaiting(), c.leftQueued);
    if (!c.result) EXPECT_GT(clock.tickCount(), c.timeout);  // ran to its time-out
    else EXPECT_LT(clock.tickCount(), 20u);                  // taken as soon as it was there
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PatternWait,
    ::testing::Values(
        PatternCase{"bytes_ahead_are_lost_bytes_behind_stay", "xyBR\x01\x02\x03\x04\x05\x06\x07\x08tail", "BR", 10,
                    4000, true, "BR\x01\x02\x03\x04\x05\x06\x07\x08", 4},
        // The byte that breaks a partial match may itself start the pattern.
        PatternCase{"breaking_byte_starts_the_match_again", "BBR12345678", "BR", 10, 4000, true, "BR12345678", 0},
        PatternCase{"doubled_dollar_before_the_status_line", "$$PNMRX1,V*00\r\n", "$PNM", 0, 3000, true,
                    "$PNMRX1,V*00\r\n", 0},
        PatternCase{"restart_keeps_a_matched_tail", "ABABAC!", "ABAC", 4, 1000, true, "ABAC", 1},
        PatternCase{"breaking_byte_that_starts_nothing_is_dropped", "BxR12345678", "BR", 10, 4000, false, "B", 0},
        PatternCase{"status_line_after_other_sentences",
                    "$GPGGA,1,2*00\r\n$PNMRX1,NAME V2*11\r\n$GPGGA", "$PNM", 0, 3000, true,
                    "$PNMRX1,NAME V2*11\r\n", 6},
        PatternCase{"line_without_lf_in_time", "$PNMRX1,NAME", "$PNM", 0, 3000, false, "$PNMRX1,NAME", 0},
        PatternCase{"two_byte_reply", "..RXOK", "RX", 2, 1000, true, "RX", 2},
        PatternCase{"completion_reply_of_eleven", "PC123456789!", "PC", 11, 5000, true, "PC123456789", 1}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LinkFixture, ALineLongerThanTheBufferEndsTheWaitWithoutWritingPastIt) {
    std::string longLine = "$PNM" + std::string(5000, 'x') + "\n";
    port.deliverAt(1, bytes(longLine));
    EXPECT_FALSE(waitForPattern(context, pat("$PNM"), 0, 3000));
    EXPECT_EQ(rx(4), "$PNM");
    EXPECT_EQ(context.rxBuffer.back(), 'x');
    // A total above the buffer's size ends the same way.
    port.deliverAt(2, bytes("BR" + std::string(5000, 'y')));
    EXPECT_FALSE(waitForPattern(context, pat("BR"), 5000, 4000));
}

TEST_F(LinkFixture, CountWaitIsTrueAtOnceWhenTheBytesAreThere) {
    EXPECT_TRUE(waitForCount(context, 0, 500));
    EXPECT_EQ(clock.tickCount(), 0u);
    port.deliverAt(0, bytes("0000"));
    EXPECT_TRUE(waitForCount(context, 4, 500));
    EXPECT_EQ(clock.tickCount(), 0u);
    EXPECT_EQ(port.bytesWaiting(), 4);  // nothing read
}

TEST_F(LinkFixture, CountWaitTakesTheReplyTheMomentItIsCompleteOrTimesOut) {
    port.deliverAt(7, bytes("00"));
    port.deliverAt(42, bytes("11"));
    EXPECT_TRUE(waitForCount(context, 4, 500));
    EXPECT_EQ(clock.tickCount(), 42u);
    EXPECT_FALSE(waitForCount(context, 5, 500));
    EXPECT_EQ(clock.tickCount(), 42u + 501u);
    EXPECT_EQ(port.bytesWaiting(), 4);
}

TEST_F(LinkFixture, AQuitEndsEveryWaitAtOnceAndStopsWrites) {
    pump.quitAtCall = 3;
    port.deliverAt(2000, bytes("RX"));
    EXPECT_FALSE(waitForPattern(context, pat("RX"), 2, 5000));
    EXPECT_LT(clock.tickCount(), 100u);
    EXPECT_FALSE(waitForCount(context, 1, 5000));
    pumpAndSleep(context, 1000);
    EXPECT_LT(clock.tickCount(), 100u);
    sendRaw(context, pat("EX"));
    EXPECT_TRUE(port.written.empty());
}

// A peer that sends without pause (ten bytes a millisecond, none of them the pattern) never
// leaves the wait with nothing to take: it still ends at its deadline, or at once on a quit.
TEST_F(LinkFixture, AFloodEndsAPatternWaitAtItsDeadlineOrAtAQuit) {
    long flooded = 0;
    port.beforeCount = [&] {
        if (flooded >= 1'000'000) return;  // a bound for a wait that would never end
        ++flooded;
        clock.advanceBy(sim::kNanosPerMs / 10);
        port.deliverAt(clock.tickCount(), bytes("x"));
    };
    EXPECT_FALSE(waitForPattern(context, pat("RX"), 2, 200));
    EXPECT_LE(clock.tickCount(), 200u + 50u);
    EXPECT_LT(flooded, 2600);

    const long before = flooded;
    pump.quitAtCall = pump.calls + 2;  // the first look inside the flood
    EXPECT_FALSE(waitForPattern(context, pat("RX"), 2, 200));
    EXPECT_LE(flooded - before, 300);
}

TEST_F(LinkFixture, PauseSleepsItsWholeLengthAndSendGoesOutWhole) {
    pumpAndSleep(context, 300);
    EXPECT_EQ(clock.tickCount(), 300u);
    EXPECT_GE(pump.calls, 1);
    sendRaw(context, pat("$PNMRX111,HOT*17"));
    EXPECT_EQ(std::string(port.written.begin(), port.written.end()), "$PNMRX111,HOT*17");
}

// The system's sleep never reads a duration of zero or less as a long one (Windows' Sleep
// takes -2 ms as INFINITE), and a sub-millisecond one is a short sleep, not none at all.
TEST(SystemSleep, ZeroNegativeAndTinyDurationsReturnPromptly) {
    using namespace std::chrono;
    for (const nanoseconds d : {nanoseconds(0), nanoseconds(-1), nanoseconds(milliseconds(-2)),
                                nanoseconds(milliseconds(-3)), nanoseconds(hours(-1)), nanoseconds(1),
                                nanoseconds(microseconds(500))}) {
        std::promise<void> slept;
        auto done = slept.get_future();
        // On a thread of its own, so a sleep that never ends fails the test instead of hanging it.
        std::thread([d, slept = std::move(slept)]() mutable {
            sleepFor(d);
            slept.set_value();
        }).detach();
        EXPECT_EQ(done.wait_for(seconds(5)), std::future_status::ready) << d.count() << " ns";
    }
}

}  // namespace
}  // namespace quillmate
