// Whatever a peer sends, the readers of peer bytes stay inside their buffers and the image.
// Random streams with fixed seeds; in the sanitizer build every out-of-bounds access fails.
#include <gtest/gtest.h>

#include <random>

#include "bridge/hex_codec.h"
#include "os/byte_order.h"
#include "support/checks.h"
#include "runtime/link_operations.h"
#include "module/module.h"
#include "support/virtual_link.h"

namespace quillmate {
namespace {

using Bytes = std::vector<std::uint8_t>;

using HostileFixture = testing::VirtualLink;

// An empty alphabet gives any byte value, the low eight bits of a draw. Otherwise the bytes come
// from the alphabet, so random streams often hit the letters a reader looks for.
Bytes randomBytes(std::mt19937& rng, std::size_t n, std::string_view alphabet = {}) {
    Bytes b(n);
    for (auto& x : b)
        x = alphabet.empty() ? static_cast<std::uint8_t>(rng())
                             : static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
    return b;
}

TEST(HostilePeer, TransferServesOnlyImageBytesWhateverIsRequested) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        HostileFixture f;
        const Bytes image = randomBytes(rng, 1 + rng() % 3000);
        std::uint32_t t = 1;
        for (int i = 0; i < 12; ++i) {
            Bytes request = {'B', 'R', 0, 0, 0, 0, 0, 0, 0, 0};
            // Mostly near the image, sometimes anywhere at all.
            const auto u32 = [&] { return static_cast<std::uint32_t>(rng()); };
            // Three times in four the start lies from 0x8000 to 0x8000 + 3199, while the image has
            // 1 to 3000 bytes, so requests fall inside it and past its end.
            const std::uint32_t first = u32() % 4 ? 0x8000 + u32() % 3200 : u32();
            // Mostly from 200 before to 8799 after the start: a start of 0x8000 and a draw of 0
            // give 32568, below the start, so reversed ranges are asked for too. The arithmetic is
            // unsigned and wraps.
            const std::uint32_t last = u32() % 4 ? first + u32() % 9000 - 200 : u32();
            putU32BE(std::span<std::uint8_t, 4>(request.data() + 2, 4), first);
            putU32BE(std::span<std::uint8_t, 4>(request.data() + 6, 4), last);
            // The noise goes in ahead of the request and for the same tick, so it has to come
            // before the statement that moves t on.
            if (rng() % 3 == 0) f.port.deliverAt(t, randomBytes(rng, rng() % 40, "BRPC\x01\x80"));
            f.port.deliverAt(t++, request);
        }
        f.port.deliverAt(t, randomBytes(rng, rng() % 30, "PC0"));
        transferImage(f.context, image, 0x8000);
        ASSERT_EQ(testing::framesProblem(f.port.written, image, 0x8000), "");
        for (int value : f.progress.values) ASSERT_TRUE(value >= 0 && value <= 100);
    }
}

TEST(HostilePeer, VersionAndHexReadersStayInsideTheirBuffers) {
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round) {
        HostileFixture f;
        // With no zeros left in the buffer, a reader that runs past what arrived picks up 0xEE
        // bytes instead of ending quietly on a zero.
        f.context.rxBuffer.fill(0xEE);
        const std::size_t n = rng() % 2 ? rng() % 64 : rng() % 6000;
        f.port.deliverAt(1, randomBytes(rng, n, round % 2 ? "$PNM*N\r\n, " : ""));
        std::string text = "untouched";
        const bool read = readModuleVersion(f.context, text);
        ASSERT_EQ(testing::versionTextProblem(read, text), "") << text;
        HostileFixture h;
        // G is no hex digit, and when round divides by 3 the bytes are raw, so broken digits turn
        // up at any place in a reply.
        h.port.deliverAt(1, randomBytes(rng, rng() % 80, round % 3 ? "0123456789abcdefABCDEFG " : ""));
        const int want = 1 + static_cast<int>(rng() % 40);
        const int r = readHexBytes(h.context, want, 500);
        ASSERT_TRUE(r == -1 || (r >= 0 && r <= want));
        // Limits outside what the system asks are refused, not overrun.
        ASSERT_EQ(readHexBytes(h.context, kLongestHexReply + 1, 10), 0);
        ASSERT_FALSE(waitForPattern(h.context, std::span<const std::uint8_t>(h.context.rxBuffer.data(), 4097), 0, 10));
    }
}

TEST(HostilePeer, HexCommandsOfAnyShapeNeverOverrunTheCommandBuffer) {
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        HostileFixture f;
        const Bytes text = randomBytes(rng, rng() % 5000, round % 2 ? "0123456789ABCDEF \r\n" : "");
        sendHexCommand(f.context, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        ASSERT_LE(f.port.written.size(), static_cast<std::size_t>(kLongestHexCommand));
    }
    HostileFixture f;
    sendHexCommand(f.context, "26 41 0D 0A");
    EXPECT_EQ(f.port.written, (Bytes{'&', 'A', '\r', '\n'}));
    sendHexCommand(f.context, "26 4");  // half a byte: nothing goes out
    // The port gathers what both commands wrote, so 4 is still the first command alone: the
    // complete byte 26 ahead of the half one was held back too.
    EXPECT_EQ(f.port.written.size(), 4u);
}

}  // namespace
}  // namespace quillmate
