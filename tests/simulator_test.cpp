// The simulated receiver must be a strict peer. These tests drive it with a host written
// here from the documented exchanges, not with the product's own code.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#include <string>
#include <thread>

#include "os/byte_order.h"
#include "images/image_set.h"
#include "sim/paced_sim_port.h"
#include "sim/sim_port.h"
#include "support/built_in_images.h"

namespace quillmate::sim {
namespace {
using testing::imageSetNamed;

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

// A minimal host: writes, rate changes, pauses and pattern waits in virtual time.
class ScriptedHost {
public:
    explicit ScriptedHost(ReceiverConfig config) : receiver(std::move(config)), port(receiver, clock) {
        EXPECT_EQ(port.open(0, 16384, 16384), 0);
    }
    void send(const Bytes& bytes) { port.write(bytes.data(), static_cast<int>(bytes.size())); }
    void send(std::string_view s) { send(text(s)); }
    void rate(unsigned r) { port.setBaud(r); }
    void pause(std::uint32_t ms) { port.idle(ms); }
    // The line that starts with start, up to and including its LF; empty after timeoutMs.
    std::string collectLine(std::string_view start, std::uint32_t timeoutMs) {
        const Nanos end = clock.now() + ms(timeoutMs);
        while (true) {
            std::uint8_t b;
            while (port.read(&b, 1) == 1) got += static_cast<char>(b);
            if (auto at = got.find(start); at != std::string::npos) {
                if (auto lf = got.find('\n', at); lf != std::string::npos) {
                    std::string line = got.substr(at, lf + 1 - at);
                    got.erase(0, lf + 1);
                    return line;
                }
            }
            if (clock.now() >= end) return {};
            port.waitForInput(static_cast<std::uint32_t>((end - clock.now() + kNanosPerMs - 1) / kNanosPerMs));
        }
    }
    // Exactly total bytes starting with start, waiting at most timeoutMs.
    std::string collectBytes(std::string_view start, std::size_t total, std::uint32_t timeoutMs) {
        const Nanos end = clock.now() + ms(timeoutMs);
        while (true) {
            std::uint8_t b;
            while (port.read(&b, 1) == 1) got += static_cast<char>(b);
            if (auto at = got.find(start); at != std::string::npos && got.size() - at >= total) {
                std::string reply = got.substr(at, total);
                got.erase(0, at + total);
                return reply;
            }
            if (clock.now() >= end) return {};
            port.waitForInput(static_cast<std::uint32_t>((end - clock.now() + kNanosPerMs - 1) / kNanosPerMs));
        }
    }
    bool bridgeContact() {
        send("&A\r\n");
        return collectBytes("00", 2, 500) == "00";
    }
    // Serves one image; false when the receiver stopped asking.
    bool serveImage(const ProgramHeader& header, std::span<const std::uint8_t> image) {
        send(Bytes(header.bytes.begin(), header.bytes.end()));
        std::uint32_t served = 0;
        while (served < image.size()) {
            const std::string request = collectBytes("BR", 10, 4000);
            if (request.size() != 10) return false;
            const auto* p = reinterpret_cast<const std::uint8_t*>(request.data());
            const std::uint32_t first = getU32BE(std::span<const std::uint8_t, 4>(p + 2, 4));
            const std::uint32_t last = getU32BE(std::span<const std::uint8_t, 4>(p + 6, 4));
            Bytes batch;
            for (std::uint32_t address = first; address <= last;) {
                const std::uint32_t n = std::min<std::uint32_t>(256, last - address + 1);
                const std::uint32_t offset = address - header.flashStart();
                batch.insert(batch.end(), {'.', 'B', 'T', 0, 0, 0, 0, static_cast<std::uint8_t>(n & 0xFF)});
                putU32BE(std::span<std::uint8_t, 4>(batch.data() + batch.size() - 5, 4), address);
                batch.insert(batch.end(), image.begin() + offset, image.begin() + offset + n);
                address += n;
            }
            send(batch);
            served = last + 1 - header.flashStart();
        }
        return collectBytes("PC", 11, 5000).size() == 11;
    }

    VirtualClock clock;
    Receiver receiver;
    SimPort port;
    std::string got;
};

bool enterPassThroughAndIdentify(ScriptedHost& host) {
    host.rate(9600);
    if (!host.bridgeContact()) return false;
    host.send("&B\r\n");
    if (host.collectBytes("", 36, 500).size() != 36) return false;
    host.send("&D\r\n");
    host.pause(200);
    host.port.clearReceive();
    host.send("\r\n$PNMRX111,HOT*17\r\n");
    return !host.collectLine("$PNM", 3000).empty();
}

bool enterBootLoader(ScriptedHost& host) {
    host.send("$PNMRX601,38400*00\r\n\n\n");
    host.pause(300);
    host.rate(38400);
    host.pause(300);
    host.port.clearReceive();
    host.send("..........NM");
    return host.collectBytes("RX", 2, 1000) == "RX";
}

TEST(SimulatedReceiver, ServesACompleteRe_FlashToAScriptedHost) {
    ReceiverConfig config;
    config.requestSizes = {256, 7936, 1, 257};
    ScriptedHost host(config);
    ASSERT_TRUE(enterPassThroughAndIdentify(host));
    ASSERT_TRUE(enterBootLoader(host));
    ASSERT_TRUE(host.serveImage(imageSetNamed("NS1030A").almanacHeader, imageSetNamed("NS1030A").almanac));
    ASSERT_TRUE(host.serveImage(imageSetNamed("NS1030A").applicationHeader, imageSetNamed("NS1030A").application));
    host.send("EX");
    EXPECT_EQ(host.collectBytes("OK", 2, 1000), "OK");
    host.rate(9600);
    host.pause(1000);
    EXPECT_FALSE(host.collectLine("$GPGGA", 4000).empty());
    host.send(text(std::string_view("0\r\n\r\n$PNMRX111,FACTORY*10\r\n")));
    const std::string status = host.collectLine("$PNM", 3000);
    EXPECT_NE(status.find("4.0.13_PROD"), std::string::npos) << status;

    const Observations& seen = host.receiver.seen();
    EXPECT_TRUE(seen.violations.empty()) << seen.violations.front();
    ASSERT_EQ(seen.images.size(), 2u);
    for (const ImageResult& image : seen.images) {
        EXPECT_TRUE(image.complete);
        EXPECT_TRUE(image.checksumMatches);
    }
    EXPECT_TRUE(std::equal(seen.images[1].flash.begin(), seen.images[1].flash.end(),
                           imageSetNamed("NS1030A").application.begin()));
    EXPECT_EQ(seen.probes, 1);
    EXPECT_TRUE(seen.saw("factory reset"));
    // Two minutes of line time at 38400 bit/s, in virtual time.
    EXPECT_GT(host.clock.now(), ms(110'000));
}

TEST(SimulatedReceiver, ProbesAtTheWrongRateAreSilenceAndCountAsNoise) {
    ReceiverConfig config;
    config.bridgeRate = 4800;
    ScriptedHost host(config);
    host.rate(9600);
    EXPECT_FALSE(host.bridgeContact());
    EXPECT_EQ(host.receiver.seen().probes, 0);
    EXPECT_EQ(host.receiver.seen().noiseBytes, 4);
    host.rate(4800);
    EXPECT_TRUE(host.bridgeContact());
    EXPECT_EQ(host.receiver.seen().probes, 1);
    EXPECT_EQ(host.receiver.seen().ratesSeen, (std::vector<unsigned>{19200, 9600, 4800}));
}

TEST(SimulatedReceiver, RecordsAFrameAtTheWrongAddressAndStopsAnswering) {
    ScriptedHost host({});
    ASSERT_TRUE(enterPassThroughAndIdentify(host));
    ASSERT_TRUE(enterBootLoader(host));
    const ProgramHeader& header = imageSetNamed("NS1030A").almanacHeader;
    host.send(Bytes(header.bytes.begin(), header.bytes.end()));
    ASSERT_EQ(host.collectBytes("BR", 10, 4000).size(), 10u);
    Bytes frame = {'.', 'B', 'T', 0x00, 0x00, 0x90, 0x00, 0x00};  // asked for 0x8000
    frame.resize(frame.size() + 256, 0);
    host.send(frame);
    EXPECT_TRUE(host.collectBytes("BR", 10, 4000).empty());
    ASSERT_FALSE(host.receiver.seen().violations.empty());
    EXPECT_EQ(host.receiver.seen().violations.front(), "frame at an unexpected address");
}

TEST(SimulatedReceiver, AHeaderThatDoesNotFitTheDataIsCaught) {
    ReceiverConfig config;
    config.requestSizes = {4096};
    ScriptedHost host(config);
    ASSERT_TRUE(enterPassThroughAndIdentify(host));
    ASSERT_TRUE(enterBootLoader(host));
    ProgramHeader wrong = imageSetNamed("NS1030A").almanacHeader;
    wrong.bytes[18] ^= 0x01;  // checksum off by one bit
    EXPECT_TRUE(host.serveImage(wrong, imageSetNamed("NS1030A").almanac));  // the boot loader still reports
    const Observations& seen = host.receiver.seen();
    ASSERT_EQ(seen.images.size(), 1u);
    EXPECT_TRUE(seen.images[0].complete);
    EXPECT_FALSE(seen.images[0].checksumMatches);
    EXPECT_EQ(seen.violations, (std::vector<std::string>{"image does not match its header's checksum"}));
}

TEST(SimulatedReceiver, BytesAtTheWrongRateDoNotReachTheModule) {
    ScriptedHost host({});
    ASSERT_TRUE(enterPassThroughAndIdentify(host));
    host.rate(38400);  // the module still listens at 9600
    host.send("$PNMRX111,HOT*17\r\n");
    EXPECT_TRUE(host.collectLine("$PNM", 3000).empty());
    EXPECT_EQ(host.receiver.seen().noiseBytes, 18);
    EXPECT_EQ(std::count(host.receiver.seen().events.begin(), host.receiver.seen().events.end(), "hot restart"), 1);
}

TEST(SimulatedLine, BytesLeaveAtTheRateInForceSoAChangeWhileTheyAreQueuedGarblesThem) {
    struct Row {
        const char* name;
        std::uint32_t pauseBeforeChangeMs;  // after writing the probe at 9600
        bool answered;
    };
    // "&A\r\n" takes 4.2 ms at 9600: a change before it has left garbles the rest.
    for (const Row& row : {Row{"change_at_once", 0, false}, Row{"change_after_two_bytes", 2, false},
                           Row{"change_after_the_last_byte", 5, true}}) {
        ScriptedHost host({});
        host.rate(9600);
        host.send("&A\r\n");
        host.pause(row.pauseBeforeChangeMs);
        host.rate(4800);
        host.pause(50);
        EXPECT_EQ(host.receiver.seen().probes == 1, row.answered) << row.name;
    }
}

TEST(SimulatedLine, BytesStillQueuedAfterARateChangeLeaveBackToBack) {
    ScriptedHost host({});
    ASSERT_TRUE(enterPassThroughAndIdentify(host));
    std::string lines;
    while (lines.size() < 960) lines += "ab\n";  // one second of line at 9600
    host.send(lines);
    host.pause(100);
    host.rate(300);
    host.pause(300);
    host.rate(9600);  // the release: the bridge takes commands again
    EXPECT_TRUE(host.receiver.seen().saw("released"));
    host.send("&A\r\n");  // behind the rest of the lines: about 0.9 s of line
    EXPECT_EQ(host.collectBytes("00", 2, 1200), "00");
}

TEST(SimulatedLine, ARateHeldTooBrieflyDoesNotRelease) {
    for (std::uint32_t heldMs : {0u, 100u, 240u, 260u}) {
        ScriptedHost host({});
        ASSERT_TRUE(enterPassThroughAndIdentify(host));
        host.rate(300);
        host.pause(heldMs);
        host.rate(9600);
        EXPECT_EQ(host.receiver.passingThrough(), heldMs < 250) << heldMs << " ms";
    }
}

TEST(SimulatedLine, ADeviceHearsNoiseWhileItMovesToANewRate) {
    ReceiverConfig config;
    config.legacyBridge = true;  // it has rate commands
    config.versionRecord[1] = 1;
    ScriptedHost host(config);
    host.rate(9600);
    ASSERT_TRUE(host.bridgeContact());
    host.send("&C01\r\n");
    host.pause(7);  // the command has left; the bridge needs 20 ms to move
    host.rate(250000);
    host.send("&A\r\n");
    EXPECT_TRUE(host.collectBytes("00", 2, 100).empty());
    host.pause(20);
    EXPECT_TRUE(host.bridgeContact());
}

struct FaultCase {
    const char* name;
    void (*apply)(ReceiverConfig&);
    const char* failsAt;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SimulatedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimulatedFault, TheScriptedHostSeesTheFaultWhereItBelongs) {
    ReceiverConfig config;
    GetParam().apply(config);
    ScriptedHost host(config);
    ASSERT_TRUE(enterPassThroughAndIdentify(host));
    const std::string failsAt = GetParam().failsAt;
    const bool entered = enterBootLoader(host);
    if (failsAt == "entry") {
        EXPECT_FALSE(entered);
        return;
    }
    ASSERT_TRUE(entered);
    const bool almanac = host.serveImage(imageSetNamed("NS1030A").almanacHeader, imageSetNamed("NS1030A").almanac);
    if (failsAt == "almanac") {
        EXPECT_FALSE(almanac);
        return;
    }
    ASSERT_TRUE(almanac);
    ASSERT_TRUE(host.serveImage(imageSetNamed("NS1030A").applicationHeader, imageSetNamed("NS1030A").application));
    host.send("EX");
    EXPECT_EQ(host.collectBytes("OK", 2, 1000).empty(), failsAt == std::string("exit"));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SimulatedFault,
    ::testing::Values(FaultCase{"no_rx", [](ReceiverConfig& c) { c.answerBootEntry = false; }, "entry"},
                      FaultCase{"stall", [](ReceiverConfig& c) { c.stallAfterRequests = 0; }, "almanac"},
                      FaultCase{"no_ok", [](ReceiverConfig& c) { c.answerExit = false; }, "exit"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace quillmate::sim

namespace quillmate::sim {
namespace {

// A wake that comes late (a loaded machine, Wine) leaves real time past the wait's end while
// the wait still runs: what it then sleeps is nothing, never a negative duration, which
// Windows' Sleep would read as INFINITE.
TEST(PacedReceiver, AWaitWhoseRealTimeJumpedPastItsEndSleepsNothingNegative) {
    std::vector<Nanos> readings{0, 0, 8 * kNanosPerMs};  // then stays at 8 ms
    std::size_t next = 0;
    std::vector<std::chrono::nanoseconds> sleeps;
    PacedSimPort port{ReceiverConfig{}, [&](std::chrono::nanoseconds d) { sleeps.push_back(d); },
                      [&] { return readings[std::min(next++, readings.size() - 1)]; }};
    ASSERT_EQ(port.open(0, 4096, 4096), 0);
    port.waitForInput(5);
    ASSERT_FALSE(sleeps.empty());
    for (const auto d : sleeps) EXPECT_GE(d.count(), 0);
}

// The in-process receiver in real time (--simulate on Windows): while the host waits, the
// receiver runs ahead to its next byte toward the host, but no byte is seen before the line
// would have brought it, and the wait wakes when the first one comes.
TEST(PacedReceiver, RepliesAreSeenNoSoonerThanTheLineBringsThemAndWakeTheWait) {
    int sleeps = 0;  // the platform's sleep, where it has a cheaper one, is the one used
    PacedSimPort port{ReceiverConfig{}, [&](std::chrono::nanoseconds d) {
                          ++sleeps;
                          std::this_thread::sleep_for(d);
                      }};
    ASSERT_EQ(port.open(0, 4096, 4096), 0);
    port.setBaud(9600);
    const std::string request = "&B\r\n";  // the bridge's version: 36 characters back
    const auto start = std::chrono::steady_clock::now();
    port.write(reinterpret_cast<const std::uint8_t*>(request.data()), static_cast<int>(request.size()));
    const double byteSeconds = 10.0 / 9600;
    int seen = 0;
    int wakes = 0;
    while (seen < 36 && wakes < 200) {
        port.waitForInput(1000);
        ++wakes;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seen = port.bytesWaiting();
        // The request takes 4 byte times to go out; each reply byte one more to come back.
        EXPECT_LE(seen, static_cast<int>((elapsed - 4 * byteSeconds) / byteSeconds) + 1) << "at " << elapsed << " s";
    }
    EXPECT_EQ(seen, 36);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(static_cast<long>(40 * byteSeconds * 1e6)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));  // woken as they came, not at the wait's end
    EXPECT_LT(wakes, 30);  // a wake per arrival or per few milliseconds, not per byte the receiver takes
    EXPECT_GE(sleeps, wakes);
}

}  // namespace
}  // namespace quillmate::sim
