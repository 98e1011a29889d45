// The network port against a scripted RFC 2217 server in virtual time: what it asks of the
// server before it takes a session, and the promises of a line it keeps over the network.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/bridge.h"
#include "runtime/link_operations.h"
#include "link/network/network_serial_port.h"
#include "session/session.h"
#include "support/golden_logs.h"
#include "support/recording_front_end.h"
#include "support/scripted_rfc2217_server.h"

namespace quillmate::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Script = ScriptedRfc2217Server::Script;
using namespace rfc2217;

struct ScriptedNetwork : RecordingFrontEnd {
    sim::VirtualClock clock;
    ScriptedRfc2217Server server;
    NetworkSerialPort port;
    CountingPump pump;
    SessionContext context{servicesOn(port, clock, pump)};
    // declaredSimulated: the server leads to a simulated receiver, which a stand-in build writes.
    explicit ScriptedNetwork(Script script, bool declaredSimulated = false)
        : server(clock, std::move(script)),
          port({"192.0.2.7", 3377}, declaredSimulated, clock,
               [this](const NetworkAddress&, std::uint32_t, std::string&) { return server.connect(); }) {}
    bool open() { return port.open(0, SerialPort::kQueueSize, SerialPort::kQueueSize) == 0; }
    std::uint32_t ms() { return clock.tickCount(); }
};

// A server that agrees to everything the port needs. The delay counts one way, so a request and
// its reply take twice as much.
Script agreeing(std::uint32_t oneWayMs = 0) {
    Script script;
    script.greeting = ScriptedRfc2217Server::agreeingGreeting();
    script.oneWayMs = oneWayMs;
    return script;
}

TEST(NetworkPortProtocol, ASessionIsTakenOnlyWithEightBitTransferBothWays) {
    // Builds the server's first bytes: the same agreement on the other options in every row, then
    // the row's own answer on BINARY, then any plain text. Rows therefore differ only in what is
    // being tested.
    const auto greeting = [](Bytes binary, std::string_view text = {}) {
        Bytes bytes = {kIac, kDo, kComPortOption, kIac, kDo, kSuppressGoAhead, kIac, kWill, kSuppressGoAhead};
        for (const std::uint8_t byte : binary) bytes.push_back(byte);
        for (const char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
        return bytes;
    };
    struct Row {
        const char* what;
        Bytes greeting;
        bool closes;
        const char* reason;  // empty: the open succeeds
    };
    for (const Row& row : {
             Row{"both ways", greeting({kIac, kDo, kBinary, kIac, kWill, kBinary}), false, ""},
             Row{"DONT BINARY", greeting({kIac, kDont, kBinary, kIac, kWill, kBinary}), false, "8-bit transfer both ways"},
             Row{"WONT BINARY", greeting({kIac, kDo, kBinary, kIac, kWont, kBinary}), false, "8-bit transfer both ways"},
             Row{"silent on BINARY", greeting({}), false, "8-bit transfer both ways"},
             Row{"busy with another client", greeting({kIac, kDo, kBinary, kIac, kWill, kBinary}, "Port already in use\r\n"),
                 true, "is another one connected?): it said \"Port already in use\""},
         }) {
        Script script;
        script.greeting = row.greeting;
        script.closesAfterGreeting = row.closes;
        // A server that hangs up after its greeting has nothing left to confirm.
        script.confirms = !row.closes;
        ScriptedNetwork net(script);
        const bool opened = net.open();
        EXPECT_EQ(opened, std::string_view(row.reason).empty()) << row.what << ": " << net.port.openProblem();
        // An empty reason is found in any string, so this line also holds for the row that opens;
        // for the others the message must name the cause.
        EXPECT_NE(net.port.openProblem().find(row.reason), std::string::npos) << row.what << ": " << net.port.openProblem();
        if (!opened) {
            EXPECT_EQ(net.port.bytesWaiting(), SerialPort::kNotOpen) << row.what;
        }
        // Even a server that stays silent on BINARY may cost no more than one negotiation time-out
        // and one reply time-out.
        EXPECT_LE(net.ms(), NetworkSerialPort::kNegotiationTimeoutMs + NetworkSerialPort::kReplyTimeoutMs) << row.what;
    }
}

// When each rate was applied at the server.
sim::Nanos appliedAt(const ScriptedRfc2217Server& server, std::size_t index) { return server.rates.at(index).first; }

// The server applies 300 bit/s 250 ms late. A 300 ms hold counted from the sending would leave the
// device only about 50 ms at that rate before 9600 arrived, so the hold has to start from the
// server's reply.
TEST(NetworkPortProtocol, TheReleaseHoldsEachRateFromWhenTheServerAppliedIt) {
    Script script = agreeing(20);
    script.lateRate = 300;  // a server slow to apply 300 bit/s, quick with the 9600 after it
    script.lateByMs = 250;
    ScriptedNetwork net(script);
    ASSERT_TRUE(net.open());
    releaseBridge(net.context, BridgeState{});
    const auto& rates = net.server.rates;
    ASSERT_GE(rates.size(), 3u);
    // Finds the release by its 300 bit/s, which keeps the test independent of how many rates the
    // open and the release set before it.
    const auto release = std::find_if(rates.begin(), rates.end(), [](const auto& r) { return r.second == 300; });
    ASSERT_NE(release, rates.end());
    ASSERT_NE(release + 1, rates.end());
    const std::size_t at = static_cast<std::size_t>(release - rates.begin());
    EXPECT_EQ(rates[at + 1].second, 9600u);
    EXPECT_GE(appliedAt(net.server, at + 1) - appliedAt(net.server, at), ScriptedRfc2217Server::ms(300));
    // The rate before the 300 has to be held for its full time as well.
    EXPECT_GE(appliedAt(net.server, at) - appliedAt(net.server, at - 1), ScriptedRfc2217Server::ms(300));
    // A notice may still be waiting in the port and not yet be in the log, so it is fetched here
    // and checked with the rest.
    net.log.notices.push_back(net.port.takeNotice());
    for (const std::string& notice : net.log.notices)
        EXPECT_EQ(notice.find("did not confirm"), std::string::npos) << "a late reply is still a reply: " << notice;
}

TEST(NetworkPortProtocol, AServerThatNeverConfirmsIsNamedOnceAndWaitedForOnce) {
    Script script = agreeing();
    script.confirms = false;
    ScriptedNetwork net(script);
    ASSERT_TRUE(net.open());
    const std::uint32_t start = net.ms();
    releaseBridge(net.context, BridgeState{});
    // One wait of a reply's time-out, then the holds run from each send: 9600, 300 held
    // 300 ms each, then 9600.
    EXPECT_LE(net.ms() - start, NetworkSerialPort::kReplyTimeoutMs + 2 * 300 + 100);
    ASSERT_EQ(net.log.notices.size(), 1u);
    EXPECT_NE(net.log.notices[0].find("did not confirm a rate change"), std::string::npos) << net.log.notices[0];
    // Nothing is left in the port either: the one notice has already gone to the front end.
    EXPECT_EQ(net.port.takeNotice(), "");
}

// Stops the connection after every possible number of bytes of a batch, then discards the output.
// The server must never be left inside a doubled 0xFF or a half-sent command, because it would
// take what follows for the rest of it.
TEST(NetworkPortProtocol, ADiscardCutsOnlyBetweenWholeUnitsWhereverTheConnectionStopped) {
    // Both parts are rich in 0xFF, which telnet sends twice: 5 data bytes become 8 on the wire and
    // 4 become 6, so many cuts fall inside a pair.
    const Bytes first = {0x01, 0xFF, 0xFF, 0x02, 0xFF}, second = {0xFF, 0x03, 0xFF, 0x04};
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    // Only the size of this copy is used, as the upper limit for the cut.
    Bytes wire;  // the whole batch on the wire: data, a purge of what was received, data
    appendData(wire, first);
    appendCommand(wire, kPurgeData, std::span(&kPurgeReceived, 1));
    appendData(wire, second);
    // Both ends are included: a connection that took nothing and one that took the whole batch.
    for (std::size_t taken = 0; taken <= wire.size(); ++taken) {
        ScriptedNetwork net(agreeing(5));
        ASSERT_TRUE(net.open());
        net.server.takeLimit = taken;
        net.port.setWriteNoWait(1);
        net.port.write(first.data(), static_cast<int>(first.size()));
        net.port.clearReceive();
        net.port.write(second.data(), static_cast<int>(second.size()));
        // The connection flows again before the discard, which may first have to complete the unit
        // that was cut.
        net.server.takeLimit = std::numeric_limits<std::size_t>::max();
        const std::uint32_t start = net.ms();
        net.port.discardOutput();
        const auto& data = net.server.data;
        EXPECT_EQ(net.server.strayCommands, 0u) << "cut after " << taken << " bytes";
        // What arrived must be a beginning of the data in its original order, with nothing missing
        // in between, doubled or left half decoded.
        EXPECT_TRUE(data.size() <= all.size() && std::equal(data.begin(), data.end(), all.begin()))
            << "cut after " << taken << " bytes: " << ::testing::PrintToString(data);
        ASSERT_FALSE(net.server.purges.empty()) << taken;
        // The batch may have brought its own purge of received data, so it is the last purge that
        // has to be the one for output.
        EXPECT_EQ(net.server.purges.back(), kPurgeToSend) << taken;
        // 5 ms each way make 10 ms, the least time in which an answer can be back.
        EXPECT_GE(net.ms() - start, 10u) << "the discard returns once the server has answered";
    }
}

TEST(NetworkPortProtocol, AFloodNeitherHoldsAWaitNorFillsMemory) {
    Script script = agreeing();
    script.confirms = true;
    script.floodBytesPerMs = 50;
    ScriptedNetwork net(script);
    ASSERT_TRUE(net.open());
    const Bytes pattern = {'B', 'R'};
    std::uint32_t start = net.ms();
    // The flood holds only 'x' or other bytes that do not complete the pattern, so the wait has to
    // run its 4000 ms, with at most 100 ms on top.
    EXPECT_FALSE(waitForPattern(net.context, pattern, 10, 4000));
    EXPECT_GE(net.ms() - start, 4000u);
    EXPECT_LT(net.ms() - start, 4100u);
    // Counted from the calls made so far, so the quit falls inside the second wait and not before
    // it.
    net.pump.quitAtCall = net.pump.calls + 3;
    start = net.ms();
    EXPECT_FALSE(waitForPattern(net.context, pattern, 10, 4000));
    EXPECT_LT(net.ms() - start, 100u) << "a quit is taken";
    // Nobody reads: the port takes its bound and leaves the rest with the peer.
    net.port.idle(5000);
    EXPECT_EQ(net.port.bytesWaiting(), static_cast<int>(NetworkSerialPort::kReceiveQueueLimit));
    EXPECT_GT(net.server.floodDelivered + 64 * 1024, 5000u * 50) << "the flood went on";
    const std::size_t delivered = net.server.floodDelivered;
    // With the queue at its limit, neither another second of idling nor a look at the count may
    // draw more from the server.
    net.port.idle(1000);
    net.port.bytesWaiting();
    EXPECT_EQ(net.server.floodDelivered, delivered) << "a full queue reads nothing more";
}

TEST(NetworkPortProtocol, TheRoundTripIsMeasuredAtTheOpenKeptUpToDateAndNamedOnceWhenLong) {
    struct Row {
        std::uint32_t oneWayMs;
        bool named;
    };
    for (const Row row : {Row{10, false}, Row{300, true}}) {
        ScriptedNetwork net(agreeing(row.oneWayMs));
        ASSERT_TRUE(net.open());
        // There and back is twice the one-way delay: 20 ms for the first row, 600 ms for the
        // second.
        EXPECT_EQ(net.port.roundTripMs(), 2 * row.oneWayMs);
        const std::string notice = net.port.takeNotice();
        EXPECT_EQ(!notice.empty(), row.named) << notice;
        if (row.named) {
            EXPECT_NE(notice.find("answers in 600 ms there and back"), std::string::npos) << notice;
        }
        // Doubling the delay makes the next exchange take 40 ms or 1200 ms, and setting a rate is
        // the exchange that measures it.
        net.server.script.oneWayMs = 2 * row.oneWayMs;  // the link slows down
        net.port.setBaud(9600);
        EXPECT_EQ(net.port.roundTripMs(), 4 * row.oneWayMs);
        // The slow link has become slower still, but the user has already been told.
        EXPECT_EQ(net.port.takeNotice(), "") << "said once";
    }
}

// The simulated receiver behind the scripted server, which leads to it as to a simulated
// receiver, and a whole re-flash through it.
struct ServedReceiver {
    sim::Receiver receiver;
    ScriptedNetwork net;
    explicit ServedReceiver(Script script, sim::ReceiverConfig config = {})
        : receiver(std::move(config)), net(std::move(script), true) {
        net.server.attach(receiver);
        net.map.entries["\\Device\\USBSER000"] = "COM5";
    }
    SessionRecord reflash() { return runSession(net.context, SessionGoal::reflash); }
};

// Every reply the session waits for comes a round trip later than over a local line: a
// whole re-flash across a long one, the receiver behind the server, ends as it does nearby.
// 800 ms outlasts the bridge's reply waits, 1200 ms the boot loader's too.
TEST(NetworkPortProtocol, AWholeReflashCrossesALongRoundTrip) {
    for (const std::uint32_t oneWayMs : {400u, 600u}) {
        ServedReceiver served(agreeing(oneWayMs));
        const SessionRecord record = served.reflash();
        const auto& net = served.net;
        EXPECT_EQ(net.log.lines, ns1030aSuccessLog("COM5: [USBSER000]")) << oneWayMs;
        EXPECT_EQ(net.log.colour, LogColour::green) << oneWayMs;
        EXPECT_EQ(net.port.roundTripMs(), 2 * oneWayMs);
        EXPECT_TRUE(record.overNetwork);
        const auto& seen = served.receiver.seen();
        EXPECT_TRUE(seen.violations.empty()) << oneWayMs << ": " << seen.violations.front();
        ASSERT_EQ(seen.images.size(), 2u) << oneWayMs;
        for (const auto& image : seen.images) EXPECT_TRUE(image.complete && image.checksumMatches) << oneWayMs;
        EXPECT_TRUE(seen.saw("released")) << oneWayMs;
    }
}

// A line that never falls quiet is probed until the probing's deadline, which grows by a
// round trip for each probe: not for ever, and not cut short by the far end's distance.
TEST(NetworkPortProtocol, AChatteringLineAcrossALongRoundTripIsProbedUntilTheDeadline) {
    sim::ReceiverConfig config;
    config.chatterEvery = sim::ms(5);
    ServedReceiver served(agreeing(400), config);
    const SessionRecord record = served.reflash();
    auto& net = served.net;
    EXPECT_EQ(record.ending, Ending::lineNeverQuiet);
    EXPECT_EQ(net.log.lines.back(), "Failed to connect to Pathwren");
    const std::uint32_t deadlineMs = 30'000 + 20 * 800;  // 20 probes
    EXPECT_GE(net.ms(), deadlineMs);
    // Then the probe under way has its wait (500 ms and the round trip), the close one more
    // round trip; a drain looked at past the deadline would go on for seconds more.
    EXPECT_LT(net.ms(), deadlineMs + 3000);
}

// A connection that breaks during a write is said as what it is, not as a receiver that went
// away: the receiver is still plugged in at the far machine.
TEST(NetworkPortProtocol, AConnectionLostDuringTheWriteIsSaidAsSuch) {
    struct Row {
        std::uint32_t dropsAfterMs;
        const char* failure;
        std::string sentence;
    };
    for (const Row& row : {
             Row{2500, "Failure to program almanac",
                 "The connection to the machine that serves the receiver was lost while the almanac was being written, "
                 "before the new firmware itself: the module may still start."},
             Row{60'000, "Failure to program application",
                 "The connection to the machine that serves the receiver was lost while the new firmware was being "
                 "written: the module is left without working firmware"},
         }) {
        Script script = agreeing(20);
        script.dropsAfterMs = row.dropsAfterMs;
        ServedReceiver served(script);
        const SessionRecord record = served.reflash();
        auto& net = served.net;
        EXPECT_NE(std::find(net.log.lines.begin(), net.log.lines.end(), row.failure), net.log.lines.end())
            << ::testing::PrintToString(net.log.lines);
        const std::string sentence = endingSentence(record, NextSteps::commandLine("--port rfc2217://127.0.0.1:2217"));
        EXPECT_EQ(sentence.rfind(row.sentence, 0), 0u) << sentence;
        EXPECT_LT(net.ms(), row.dropsAfterMs + 10'000u) << "a lost connection does not hold the session";
    }
}

TEST(NetworkPortProtocol, CloseConfirmsTheLastRateThenEndsTheStream) {
    ScriptedNetwork net(agreeing(100));
    ASSERT_TRUE(net.open());
    net.port.setBaud(9600);
    const Bytes last = {'&', 'D', '\r', '\n'};
    net.port.write(last.data(), static_cast<int>(last.size()));
    // The close reports success with 1, whereas the open reports it with 0.
    EXPECT_EQ(net.port.close(), 1);
    const auto& rates = net.server.rates;
    // One rate from the open and one from setBaud: the close itself adds none.
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates.back().second, 9600u);
    // The write is followed at once by the close, yet all four bytes must arrive before the stream
    // ends.
    EXPECT_EQ(net.server.data, last);
    // The stream ends once the reply to the last rate is back: after it was applied, and the way back.
    EXPECT_GE(net.server.shutDownAt, rates.back().first + ScriptedRfc2217Server::ms(100));
}

}  // namespace
}  // namespace quillmate::testing
