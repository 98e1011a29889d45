// The bridge's hex replies, read in virtual time.
#include <gtest/gtest.h>

#include "bridge/hex_codec.h"
#include "support/virtual_link.h"

namespace quillmate {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The reply is 36 characters for 18 bytes. All but the last arrive at tick 10, so the wait runs
// its full 500 ticks one character short. The 0xEE fill differs from every expected byte, so
// returning 18 without decoding would show up in the final comparison.
TEST(HexReply, AReplyThatCompletesJustAfterTheWaitGaveUpIsDecodedNotTakenStale) {
    testing::VirtualLink link;
    link.context.rxBuffer.fill(0xEE);  // what an earlier reply left there
    const std::string reply = "0902005057524E0102030405060708090A00";
    link.port.deliverAt(10, bytes(reply.substr(0, reply.size() - 1)));
    // The last character lands after the wait's own final count, before the caller counts.
    int countsAfterTimeout = 0;
    // The tick test comes first, so only counts made after tick 500 advance the counter. The first
    // is the wait's own last look, and the second belongs to the caller and finds the reply
    // complete.
    link.port.beforeCount = [&] {
        if (link.clock.tickCount() > 500 && ++countsAfterTimeout == 2)
            link.port.deliverAt(link.clock.tickCount(), bytes(reply.substr(reply.size() - 1)));
    };
    const int r = readHexBytes(link.context, 18, 500);
    ASSERT_EQ(countsAfterTimeout, 2) << "the last character never fell in the gap";
    ASSERT_EQ(r, 18);
    const std::vector<std::uint8_t> expected = {9, 2, 0, 0x50, 0x57, 0x52, 0x4E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(link.context.rxBuffer.begin(), link.context.rxBuffer.begin() + 18), expected);
}

TEST(HexReply, CountsWholePairsWhenTooFewCameAndRejectsANonHexCharacter) {
    struct Case {
        std::string stream;
        int byteCount;
        int expected;
    };
    // "0102030" holds three pairs and a lone digit, which is not counted. The "0G" stream is a
    // full 36 characters, so its -1 comes from the G and not from shortness.
    for (const Case& c : {Case{"", 18, 0}, Case{"0", 18, 0}, Case{"0102030", 18, 3},
                          Case{"0G" + std::string(34, '0'), 18, -1}, Case{"0a0A", 2, 2}}) {
        testing::VirtualLink link;
        link.port.deliverAt(1, bytes(c.stream));
        EXPECT_EQ(readHexBytes(link.context, c.byteCount, 500), c.expected) << c.stream;
    }
}

}  // namespace
}  // namespace quillmate
