// The block transfer against the frame layout, with block requests from a script.
#include <gtest/gtest.h>

#include <algorithm>

#include "os/byte_order.h"
#include "module/module.h"
#include "support/virtual_link.h"

namespace quillmate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both addresses are big-endian and the range includes its last one: 0x8000 to 0x80FF asks for 256
// bytes.
Bytes blockRequest(std::uint32_t first, std::uint32_t last) {
    Bytes r = {'B', 'R', 0, 0, 0, 0, 0, 0, 0, 0};
    putU32BE(std::span<std::uint8_t, 4>(r.data() + 2, 4), first);
    putU32BE(std::span<std::uint8_t, 4>(r.data() + 6, 4), last);
    return r;
}

// run() queues this after the last request, because transferImage returns true only once it has
// come.
const Bytes kCompletion = {'P', 'C', 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct Transfer : ::testing::Test, testing::VirtualLink {

    // No two 256-byte blocks alike (each block's bytes are shifted by 17 from the last's), so
    // serving the wrong block can never pass for the right one.
    Bytes image(std::size_t n) {
        Bytes b(n);
        // The sum is cut to a byte: i = 0 gives 1, and i = 256 gives 274, kept as 18. As 17 is
        // odd, the pattern repeats only after 256 blocks, far past the largest image used here.
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1 + i / 256 * 17);
        return b;
    }
    // Requests arrive 1 ms apart, then the completion reply.
    bool run(const Bytes& data, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& requests) {
        // Everything is queued before the transfer starts; three requests come at 1, 2 and 3, the
        // completion at 4.
        std::uint32_t at = 1;
        for (auto [first, last] : requests) port.deliverAt(at++, blockRequest(first, last));
        port.deliverAt(at, kCompletion);
        return transferImage(context, data, 0x8000);
    }
    // The expected frame: an 8-byte header with the big-endian address, then n bytes of the image
    // from offset. The caller keeps address and offset in step (offset = address - 0x8000).
    Bytes frame(std::uint32_t address, const Bytes& data, std::size_t offset, std::size_t n) {
        Bytes f(8 + n);
        f[0] = '.';
        f[1] = 'B';
        f[2] = 'T';
        putU32BE(std::span<std::uint8_t, 4>(f.data() + 3, 4), address);
        // 256 does not fit in a byte and goes out as 0, so n must be 1 to 256.
        f[7] = static_cast<std::uint8_t>(n & 0xFF);
        std::copy_n(data.begin() + static_cast<long>(offset), n, f.begin() + 8);
        return f;
    }
};

TEST_F(Transfer, A256ByteRequestIsOneFrameWithLengthByteZero) {
    const Bytes data = image(256);
    ASSERT_TRUE(run(data, {{0x8000, 0x80FF}}));
    EXPECT_EQ(port.writeSizes, (std::vector<std::size_t>{264}));
    EXPECT_EQ(port.written, frame(0x8000, data, 0, 256));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Bytes to program: 256"}));
}

TEST_F(Transfer, A257ByteRequestIsTwoFramesInOneWrite) {
    const Bytes data = image(257);
    ASSERT_TRUE(run(data, {{0x8000, 0x8100}}));
    EXPECT_EQ(port.writeSizes, (std::vector<std::size_t>{273}));
    Bytes expected = frame(0x8000, data, 0, 256);
    const Bytes second = frame(0x8100, data, 256, 1);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(port.written, expected);
    // The second header is spelled out byte by byte, so that a mistake in frame() cannot hide one
    // in the transfer.
    EXPECT_EQ(Bytes(port.written.begin() + 264, port.written.begin() + 272),
              (Bytes{'.', 'B', 'T', 0x00, 0x00, 0x81, 0x00, 0x01}));
}

TEST_F(Transfer, ARequestForOneAddressIsOneFrameOfOneByte) {
    const Bytes data = image(1);
    ASSERT_TRUE(run(data, {{0x8000, 0x8000}}));
    EXPECT_EQ(port.written, frame(0x8000, data, 0, 1));
}

TEST_F(Transfer, ARequestEndingOneBelowItsStartSendsNothingAndTheNextIsAwaited) {
    const Bytes data = image(256);
    // The first range counts 0x7FFF - 0x8000 + 1 = 0 bytes: valid but empty, unlike the wrapping
    // count refused below.
    ASSERT_TRUE(run(data, {{0x8000, 0x7FFF}, {0x8000, 0x80FF}}));
    EXPECT_EQ(port.writeSizes, (std::vector<std::size_t>{264}));
    // One value per request awaited; the second is still 0 because nothing was sent in between.
    EXPECT_EQ(progress.values, (std::vector<int>{0, 0}));
}

TEST_F(Transfer, BatchesHoldThirtyOneFramesAndLargerRequestsTakeSeveralWrites) {
    const Bytes data = image(15936);
    // 7936 is 31 * 256, a full batch of 31 * 264 = 8184 bytes on the wire. The 8000 bytes after it
    // make another full batch and a frame of 64.
    ASSERT_TRUE(run(data, {{0x8000, 0x8000 + 7936 - 1}, {0x8000 + 7936, 0x8000 + 7936 + 8000 - 1}}));
    EXPECT_EQ(port.writeSizes, (std::vector<std::size_t>{8184, 8184, 64 + 8}));
    // Every byte went out once, in order, behind the right addresses.
    std::size_t at = 0;
    // Steps of 256 match the frames of both requests, since the second starts on a multiple of
    // 256.
    for (std::uint32_t offset = 0; offset < 15936; offset += 256) {
        const std::size_t n = std::min<std::size_t>(256, 15936 - offset);
        ASSERT_EQ(Bytes(port.written.begin() + static_cast<long>(at), port.written.begin() + static_cast<long>(at + 8 + n)),
                  frame(0x8000 + offset, data, offset, n));
        at += 8 + n;
    }
}

TEST_F(Transfer, ARepeatedRequestGetsTheSameBytesAgain) {
    const Bytes data = image(512);
    ASSERT_TRUE(run(data, {{0x8000, 0x80FF}, {0x8000, 0x80FF}, {0x8100, 0x81FF}}));
    // Must hold before the slices below, which need all 792 bytes.
    ASSERT_EQ(port.writeSizes, (std::vector<std::size_t>{264, 264, 264}));
    EXPECT_EQ(Bytes(port.written.begin(), port.written.begin() + 264),
              Bytes(port.written.begin() + 264, port.written.begin() + 528));
    EXPECT_EQ(Bytes(port.written.begin() + 528, port.written.end()), frame(0x8100, data, 256, 256));
}

struct Refused {
    const char* name;
    std::uint32_t first, last;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

// Transfer already is a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RefusedRequest : public Transfer, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedRequest, EndsTheTransferBeforeAnythingIsSent) {
    const Bytes data = image(4096);
    // The completion is queued here too, so its absence cannot be what fails the transfer.
    EXPECT_FALSE(run(data, {{GetParam().first, GetParam().last}}));
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Bytes to program: 4096", "ERROR: Block request outside the image"}));
}

// The image spans 0x8000 to 0x8FFF. The first range ends one byte past it, the second starts 256
// bytes below it, the third counts -1, which is 0xFFFFFFFF unsigned, and the fourth ends where
// last + 1 wraps to 0.
INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequest,
                         ::testing::Values(Refused{"past_the_end", 0x8F00, 0x9000},
                                           Refused{"before_the_start", 0x7F00, 0x80FF},
                                           Refused{"wrapping_count", 0x8100, 0x80FE},
                                           Refused{"far_away", 0xFFFFFF00, 0xFFFFFFFF}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(Transfer, ProgressFollowsTheCursorBeforeEachRequest) {
    const Bytes data = image(4096);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
    for (std::uint32_t a = 0x8000; a < 0x9000; a += 256) requests.push_back({a, a + 255});
    ASSERT_TRUE(run(data, requests));
    ASSERT_EQ(progress.values.size(), 16u);
    EXPECT_EQ(progress.values.front(), 0);
    EXPECT_EQ(progress.values[8], 50);
    // Before the sixteenth request 15 * 256 of 4096 bytes are out: 93.75, rounded down.
    EXPECT_EQ(progress.values.back(), 93);
}

TEST_F(Transfer, MissingRequestsAndMissingCompletionAreReported) {
    const Bytes data = image(256);
    EXPECT_FALSE(transferImage(context, data, 0x8000));
    EXPECT_EQ(log.lines.back(), "ERROR: No response from GPS module");
    EXPECT_GE(clock.tickCount(), 4000u);
    // The first call moved the clock on, so the delivery is set relative to now. This time the
    // request is served and only the completion is missing.
    port.deliverAt(clock.tickCount() + 1, blockRequest(0x8000, 0x80FF));
    EXPECT_FALSE(transferImage(context, data, 0x8000));
    EXPECT_EQ(log.lines.back(), "ERROR: Programming final block error");
}

}  // namespace
}  // namespace quillmate
