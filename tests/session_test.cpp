// Whole sessions against the simulated receiver, in virtual time: the log line for line,
// the port's rates, what reached the receiver and how the port was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/simulated_session.h"
#include "support/timeline_pauses.h"
#include "support/built_in_images.h"
#include "support/golden_logs.h"

namespace quillmate {
namespace {

using testing::SimulatedSession;
using testing::imageSetNamed;
using testing::Lines;
using testing::operator+;
using Names = std::vector<std::string>;

// The opening lines shared by the cases with a newer bridge at the default rate. Cases with
// another bridge version or rate call bridgeLog with those values instead.
const Lines kBridgeLines = testing::bridgeLog("COM5: [USBSER000]");
// The last line must stay the one that reports the write as accepted: exit_unanswered drops
// exactly that line and puts its own failure in its place.
const Lines kNs1030aFlash = testing::ns1030aFlashLog();

// What is written when the first probe is answered at once by a newer bridge. Sessions that stop
// at identifying the module end with this list.
const Names kProbeAndPassThrough = {"&A", "&B", "&D", "hot restart"};
// One "frames" entry stands for all the frames of an image, however many requests the boot loader
// makes for it. Cases that fail during the write spell out a shorter list by hand.
const Names kFlashWrites = {"rate 38400", "entry", "almanac header", "frames", "application header", "frames", "EX"};


std::vector<std::string> repeat(const std::string& name, int n) { return std::vector<std::string>(static_cast<std::size_t>(n), name); }

// One receiver setup and everything a session against it must leave behind. The members after
// writes have defaults, so a case can stop listing once it has nothing special to check.
struct SessionCase {
    const char* name;
    // Changes the default receiver before the session is built; null keeps the default, as in
    // ns1030a_success.
    std::function<void(sim::ReceiverConfig&)> configure;
    // Compared as a whole, so an additional, missing or reordered line fails the case.
    Lines log;
    std::vector<unsigned> rates;  // every rate the port was set to, the open's 19200 first
    // The names the simulator gives to the writes it saw, in order; empty when the port never
    // opened.
    Names writes;
    // Only the cases whose session succeeds to the end expect green; every failure keeps the
    // window colour.
    LogColour colour = LogColour::window;
    // Checks that only this case needs, run after the shared ones on the finished session.
    std::function<void(SimulatedSession&)> extra = nullptr;
    std::vector<testing::PauseStep> pauses = {};  // the pauses the session keeps on the line
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class WholeSession : public ::testing::TestWithParam<SessionCase> {};

// Runs one session from start to end, then compares the log, the receiver's view and the state
// left behind. The checks after the case's own expectations hold for every ending, including a
// port that could not be opened.
TEST_P(WholeSession, RunsAsTheReceiverDemands) {
    const SessionCase& c = GetParam();
    sim::ReceiverConfig config;
    if (c.configure) c.configure(config);
    SimulatedSession s(config);
    s.run();
    EXPECT_EQ(s.log.lines, c.log);
    // Setting a rate the port already has counts too, so 9600 can stand twice in a row in the
    // expected list.
    EXPECT_EQ(s.receiver.seen().ratesSeen, c.rates);
    EXPECT_EQ(s.writeNames(), c.writes);
    EXPECT_EQ(s.log.colour, c.colour);
    // pauseProblem returns a description of the first misfit, or an empty string when the timeline
    // fits, so a failure prints what went wrong.
    EXPECT_EQ(testing::pauseProblem(s.receiver.seen().timeline, c.pauses), "");
    EXPECT_FALSE(s.port.isOpen());
    EXPECT_EQ(s.log.clears, 1);
    // A session that left this running would block the next start.
    EXPECT_FALSE(s.context.quit.running());
    if (c.extra) c.extra(s);
}

// Checks the transfer of both images on a session that found its bridge at the first probe. A
// failed ASSERT returns only from this helper and not from its caller, so a caller that indexes
// the images has to check their number again.
void imagesArrivedWhole(SimulatedSession& s) {
    const auto& seen = s.receiver.seen();
    // The streamed front() is evaluated only when the expectation fails, that is, when the list is
    // not empty.
    EXPECT_TRUE(seen.violations.empty()) << seen.violations.front();
    // The almanac comes first and the application second, which is why the cases look at index 1
    // for the application.
    ASSERT_EQ(seen.images.size(), 2u);
    for (const auto& image : seen.images) EXPECT_TRUE(image.complete && image.checksumMatches);
    EXPECT_EQ(seen.probes, 1);
    EXPECT_EQ(s.progress.values.back(), 99);  // set before the last 4096-byte request
    // This is the rate at which the bridge answered, not the one the port used for the boot
    // loader: it stays 9600 although the write ran at 38400.
    EXPECT_EQ(s.context.line.linkBaud(), 9600);
}

using testing::rateOf;
using testing::writeOf;
using Pauses = std::vector<testing::PauseStep>;

// Joins pause lists as the imported operator+ joins lists of strings. The left list is taken by
// value, so the shared constants are copied and never altered.
Pauses operator+(Pauses a, const Pauses& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each probe begins after 100 ms of quiet; an unanswered one is given 500 ms.
const Pauses kFirstProbe = {rateOf(9600), writeOf("&A", 100)};
// The pauses when the bridge does not answer at 9600. With the first probe and the ten of the
// loop, eleven go out at 9600 before the port moves; the twelfth, at 4800, is the one answered.
// This matches the repeat("&A", 12) in the cases that use it.
Pauses unansweredProbesThen4800() {
    Pauses steps = kFirstProbe;
    // 600 ms is the 500 ms given to the unanswered probe plus the 100 ms of quiet before the next.
    for (int attempt = 1; attempt <= 10; ++attempt) steps.push_back(writeOf("&A", 600));
    // Only the 500 ms wait lies before the rate change; the 100 ms of quiet is then kept at the
    // new rate.
    return steps + Pauses{rateOf(4800, 500), writeOf("&A", 100)};
}
// A newer bridge: 200 ms either side of the move to 9600 after &D.
const Pauses kNewerPassThrough = {writeOf("&D"), rateOf(9600, 200), writeOf("\r\n$PNMRX111,HOT", 200)};
// 300 ms either side of the boot loader's rate change, then 1000 ms before the position
// sentence is looked for (so the reset follows at least that long after the move to 9600).
Pauses bootLoader(const std::string& rateSentence, unsigned rate) {
    // The rate sentence and the rate must name the same speed, as the sentence tells the module
    // where the port will be next. Steps without a number, such as EX and the return to 9600, fix
    // only the order.
    return {writeOf(rateSentence), rateOf(rate, 300), writeOf("..........NM", 300), writeOf("EX"), rateOf(9600),
            writeOf("0\r\n\r\n$PNMRX111,FACTORY", 1000)};
}
// The release holds 300 bit/s for 300 ms between two settings of 9600.
const Pauses kRelease = {rateOf(9600), rateOf(300, 300), rateOf(9600, 300)};

// How to read the rates of a full run on a newer bridge: 19200 at the open, 9600 for the probe,
// 9600 for the pass-through, 38400 for the boot loader, 9600 after EX, then 9600, 300, 9600 for
// the release. A run that fails during the write lacks the step after EX, so a single 9600 stands
// between 38400 and 300. A silent module never sees 38400, yet the release still follows.
INSTANTIATE_TEST_SUITE_P(
    Sessions, WholeSession,
    ::testing::Values(
        SessionCase{"ns1030a_success", nullptr,
                    testing::ns1030aSuccessLog("COM5: [USBSER000]"),
                    {19200, 9600, 9600, 38400, 9600, 9600, 300, 9600},
                    kProbeAndPassThrough + kFlashWrites + Names{"factory reset"}, LogColour::green,
                    [](SimulatedSession& s) {
                        imagesArrivedWhole(s);
                        // The release is made by changing the port's rate and writes nothing, so
                        // it cannot appear in the list of writes and is asked for here.
                        EXPECT_TRUE(s.receiver.seen().saw("released"));
                        // Repeated although the helper checks it too, because a failure there does
                        // not stop this lambda before it indexes the images.
                        ASSERT_EQ(s.receiver.seen().images.size(), 2u);
                        // The header bytes show which image set was chosen; the log alone gives
                        // only the module's version and the size.
                        EXPECT_EQ(s.receiver.seen().images[1].header.bytes, imageSetNamed("NS1030A").applicationHeader.bytes);
                    },
                    kFirstProbe + kNewerPassThrough + bootLoader("$PNMRX601,38400", 38400) + kRelease},
        SessionCase{"legacy_bridge_at_4800_with_3_2_7_2",
                    [](sim::ReceiverConfig& c) {
                        // The probes at 9600 go unanswered, which brings the twelve "&A" and the
                        // move to 4800.
                        c.bridgeRate = 4800;
                        c.legacyBridge = true;
                        // Index 1 holds the number before the point and index 0 the one after it:
                        // 1 and 4 are logged as 1.4.
                        c.versionRecord[1] = 1;
                        c.versionRecord[0] = 4;
                        c.versionRecord[2] = 0x40;
                        c.versionText = "NemeriX NS1030, SW Release  Version 3.2.7.2";
                    },
                    testing::bridgeLog("COM5: [USBSER000]", "1.4L", 4800) +
                        Lines{"Nemerix GPS module with firmware 3.2.7.2 detected"} +
                        testing::flashLog("Setting baudrate to 230400bps", "349052") +
                        testing::confirmLog("NemeriX NS1030, SW Release  Version 3.2.7.2"),
                    {19200, 9600, 4800, 250000, 4800, 115200, 9600},
                    repeat("&A", 12) + Names{"&B", "&C01", "&B", "&C67", "&B", "&D", "hot restart", "rate 115200", "entry",
                                             "almanac header", "frames", "application header", "frames", "EX",
                                             "factory reset"},
                    LogColour::green,
                    [](SimulatedSession& s) {
                        EXPECT_EQ(s.receiver.seen().probes, 1);  // eleven probes at 9600 were noise
                        // The bridge's own rate is kept through the trial at 250000 and the write
                        // at 115200.
                        EXPECT_EQ(s.context.line.linkBaud(), 4800);
                        // With a legacy bridge the expected rates end at the 9600 after EX: there
                        // is no 300 step, so the bridge is not released.
                        EXPECT_TRUE(s.record.legacyBridge);
                        ASSERT_EQ(s.receiver.seen().images.size(), 2u);
                        EXPECT_EQ(s.receiver.seen().images[1].header.bytes, imageSetNamed("NS1030").applicationHeader.bytes);
                        EXPECT_TRUE(s.receiver.seen().images[1].checksumMatches);
                    },
                    // A legacy bridge: 200 ms either side of each move of its link's rate.
                    unansweredProbesThen4800() +
                        Pauses{writeOf("&B"), writeOf("&C01"), rateOf(250000, 200), writeOf("&B", 200), writeOf("&C67"),
                               rateOf(4800, 200), writeOf("&B", 200), writeOf("&D")} +
                        bootLoader("$PNMRX601,115200", 115200)},
        SessionCase{"ns1030_set_for_2_0_11_0",
                    [](sim::ReceiverConfig& c) { c.versionText = "NemeriX NS1030, SW Release  Version 2.0.11.0"; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 2.0.11.0 detected"} +
                        testing::flashLog("Setting baudrate to 38400bps", "349052") +
                        testing::confirmLog("NemeriX NS1030, SW Release  Version 2.0.11.0"),
                    {19200, 9600, 9600, 38400, 9600, 9600, 300, 9600},
                    kProbeAndPassThrough + kFlashWrites + Names{"factory reset"}, LogColour::green,
                    [](SimulatedSession& s) {
                        ASSERT_EQ(s.receiver.seen().images.size(), 2u);
                        EXPECT_EQ(s.receiver.seen().images[1].header.bytes, imageSetNamed("NS1030").applicationHeader.bytes);
                    }},
        SessionCase{"newer_bridge_found_at_4800",
                    [](sim::ReceiverConfig& c) { c.bridgeRate = 4800; },
                    testing::bridgeLog("COM5: [USBSER000]", "2.9", 4800) +
                        Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected"} + kNs1030aFlash +
                        testing::confirmLog("NemeriX NS1030A, SW Release Version 4.0.13_PROD"),
                    {19200, 9600, 4800, 9600, 38400, 9600, 9600, 300, 9600},
                    repeat("&A", 12) + Names{"&B", "&D", "hot restart"} + kFlashWrites + Names{"factory reset"},
                    LogColour::green, [](SimulatedSession& s) { EXPECT_EQ(s.context.line.linkBaud(), 4800); },
                    // &D goes out at 4800, then the port moves to 9600 with the newer bridge's pauses.
                    unansweredProbesThen4800() + kNewerPassThrough + bootLoader("$PNMRX601,38400", 38400) + kRelease},
        SessionCase{"replies_behind_a_doubled_first_byte",
                    [](sim::ReceiverConfig& c) { c.doubledLeadByte = true; },
                    testing::ns1030aSuccessLog("COM5: [USBSER000]"),
                    {19200, 9600, 9600, 38400, 9600, 9600, 300, 9600},
                    kProbeAndPassThrough + kFlashWrites + Names{"factory reset"}, LogColour::green},
        SessionCase{"port_held_by_another_program", [](sim::ReceiverConfig& c) { c.portHeldElsewhere = true; },
                    Lines{"VCP found on COM5: [USBSER000]", "The port could not be opened"}, {}, Names{}},
        SessionCase{"version_request_unanswered", [](sim::ReceiverConfig& c) { c.answerVersion = false; },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...", "No response from Pathwren"},
                    {19200, 9600}, Names{"&A", "&B"}},
        SessionCase{"version_reply_of_twenty_characters", [](sim::ReceiverConfig& c) { c.versionReplyCharacters = 20; },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...",
                          "Expected 18 hex-char, received: 10"},
                    {19200, 9600}, Names{"&A", "&B"}},
        SessionCase{"probe_answered_with_a_non_zero_byte", [](sim::ReceiverConfig& c) { c.probeAnswer = 1; },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...", "Failed to connect to Pathwren"},
                    {19200, 9600, 4800}, repeat("&A", 20)},
        SessionCase{"legacy_reread_cut_short",
                    [](sim::ReceiverConfig& c) {
                        // Only a legacy bridge is moved to 250000 and asked for its version a
                        // second time, so the reread can fail only with this set.
                        c.legacyBridge = true;
                        c.versionRecord[1] = 1;
                        c.versionRecord[0] = 4;
                        // Twenty characters make ten bytes, and 10 is the count the log reports.
                        // The session ends there: no &C67 follows, and 250000 is the last rate the
                        // port is set to.
                        c.rereadCharacters = 20;
                    },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...",
                          "Wrong number of hex-chars received, expected 8, received 10"},
                    {19200, 9600, 250000}, Names{"&A", "&B", "&C01", "&B"}},
        SessionCase{"legacy_reread_differs_in_its_first_bytes",
                    [](sim::ReceiverConfig& c) {
                        c.legacyBridge = true;
                        c.versionRecord[1] = 1;
                        c.versionRecord[0] = 4;
                        // The second reply has the right length but disagrees with the first.
                        // Writes and rates are the same as for a reply of the wrong length, so
                        // only the log line tells the two failures apart.
                        c.rereadDiffers = true;
                    },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...",
                          "Communication problem with Microcontroller"},
                    {19200, 9600, 250000}, Names{"&A", "&B", "&C01", "&B"}},
        SessionCase{"almanac_never_requested", [](sim::ReceiverConfig& c) { c.stallAfterRequests = 0; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected",
                                         "Setting baudrate to 38400bps", "Programming Almanac...",
                                         "Bytes to program: 4096", "ERROR: No response from GPS module",
                                         "Failure to program almanac", "Done."},
                    {19200, 9600, 9600, 38400, 9600, 300, 9600},
                    kProbeAndPassThrough + Names{"rate 38400", "entry", "almanac header"}},
        SessionCase{"exit_unanswered", [](sim::ReceiverConfig& c) { c.answerExit = false; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected"} +
                        Lines(kNs1030aFlash.begin(), kNs1030aFlash.end() - 1) +
                        Lines{"Unable to quit programming mode", "Done."},
                    {19200, 9600, 9600, 38400, 9600, 300, 9600}, kProbeAndPassThrough + kFlashWrites},
        SessionCase{"unsupported_bridge",
                    [](sim::ReceiverConfig& c) { c.versionRecord[0] = 8; },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...", "Pathwren Firmware 2.8",
                          "This firmware version of Pathwren does not support writing to the GPS module"},
                    {19200, 9600, 9600}, Names{"&A", "&B", "&D"}, LogColour::window,
                    [](SimulatedSession& s) { EXPECT_TRUE(s.receiver.passingThrough()); }},
        SessionCase{"no_bridge", [](sim::ReceiverConfig& c) { c.bridgePresent = false; },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...", "Failed to connect to Pathwren"},
                    {19200, 9600, 4800}, repeat("&A", 20), LogColour::window,
                    [](SimulatedSession& s) {
                        const auto& writes = s.receiver.seen().writes;
                        // Twenty probes in all: eleven at 9600 and the remaining nine at 4800.
                        for (std::size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].rate, i < 11 ? 9600u : 4800u);
                    }},
        SessionCase{"a_line_that_never_falls_quiet", [](sim::ReceiverConfig& c) { c.chatterEvery = sim::ms(5); },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...", "Failed to connect to Pathwren"},
                    {19200, 9600}, repeat("&A", 7), LogColour::window,
                    [](SimulatedSession& s) {
                        // The log ends with the same line as when no bridge is there, so the
                        // record has to tell the two apart. A byte every 5 ms never leaves the 100
                        // ms of quiet a probe waits for.
                        EXPECT_EQ(s.record.ending, Ending::lineNeverQuiet);
                        EXPECT_LT(s.clock.now(), sim::ms(31'000));  // the probing's deadline, not 20 long drains
                    }},
        SessionCase{"non_hex_version_reply", [](sim::ReceiverConfig& c) { c.nonHexVersionReply = true; },
                    Lines{"VCP found on COM5: [USBSER000]", "COM5: [USBSER000] opened...",
                          "Expected 18 hex-char, received: -1"},
                    {19200, 9600}, Names{"&A", "&B"}},
        SessionCase{"silent_module", [](sim::ReceiverConfig& c) { c.moduleSilent = true; },
                    kBridgeLines + Lines{"No response or no Nemerix GPS module", "Done."},
                    {19200, 9600, 9600, 9600, 300, 9600}, kProbeAndPassThrough},
        SessionCase{"unrecognised_version", [](sim::ReceiverConfig& c) { c.versionText = "NemeriX NS1030A 4.0.13_prod"; },
                    kBridgeLines + Lines{"Unsupported Nemerix: NemeriX NS1030A 4.0.13_prod", "Done."},
                    {19200, 9600, 9600, 9600, 300, 9600}, kProbeAndPassThrough},
        SessionCase{"no_rx", [](sim::ReceiverConfig& c) { c.answerBootEntry = false; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected",
                                         "Setting baudrate to 38400bps", "RX expected from GPS module", "Done."},
                    {19200, 9600, 9600, 38400, 9600, 300, 9600}, kProbeAndPassThrough + Names{"rate 38400", "entry"}},
        SessionCase{"stall_in_the_application",
                    [](sim::ReceiverConfig& c) { c.stallAfterRequests = 3; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected",
                                         "Setting baudrate to 38400bps", "Programming Almanac...",
                                         "Bytes to program: 4096", "Almanac programming successful",
                                         "Programming Application...", "Bytes to program: 428072",
                                         "ERROR: No response from GPS module", "Failure to program application", "Done."},
                    {19200, 9600, 9600, 38400, 9600, 300, 9600},
                    kProbeAndPassThrough + Names{"rate 38400", "entry", "almanac header", "frames", "application header", "frames"}},
        SessionCase{"no_position_sentence_after_the_flash",
                    [](sim::ReceiverConfig& c) { c.positionAfterFlash = false; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected"} + kNs1030aFlash +
                        Lines{"Done."},
                    {19200, 9600, 9600, 38400, 9600, 9600, 300, 9600}, kProbeAndPassThrough + kFlashWrites},
        SessionCase{"no_status_after_the_reset",
                    [](sim::ReceiverConfig& c) { c.statusAfterReset = false; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected"} + kNs1030aFlash +
                        Lines{"GPS module has rebooted and is sending data ok", "Sending Factory reset command...", "Done."},
                    {19200, 9600, 9600, 38400, 9600, 9600, 300, 9600},
                    kProbeAndPassThrough + kFlashWrites + Names{"factory reset"}},
        SessionCase{"stand_in_images_on_a_real_port",
                    [](sim::ReceiverConfig& c) { c.pretendRealHardware = true; },
                    kBridgeLines + Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected",
                                         "Stand-in firmware images: this build does not write to a real receiver", "Done."},
                    {19200, 9600, 9600, 9600, 300, 9600}, kProbeAndPassThrough}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The event pump runs inside the session, so a handler can call runSession on a context that is
// already in use. The inner call must return without touching the log, the port or the outer
// session.
TEST(SessionReentry, ASecondStartDuringASessionStartsNothing) {
    SimulatedSession s;
    struct Reentering final : EventPump {
        SessionContext* context = nullptr;
        // Counts the pumps. It is raised before the nested call, so the sixth pump starts the
        // second session and no later one does, even if the inner call were to pump events itself.
        int nested = 0;
        QuitLevel pumpEvents() override {
            if (nested++ == 5) runSession(*context);  // Start pressed again mid-session
            return QuitLevel::none;
        }
    } pump;
    SessionContext context{s.servicesOn(s.port, s.clock, pump)};
    // The pump and the context need each other: the context is built around the pump, so the
    // pointer can be filled in only afterwards, and must be before the session runs.
    pump.context = &context;
    runSession(context);
    // One clearing and one opening belong to the outer session; a second of either would mean that
    // the inner start had got through.
    EXPECT_EQ(s.log.clears, 1);
    EXPECT_EQ(s.port.opens(), 1);
    // The outer session must also go on to its normal, successful end after the refused start.
    EXPECT_EQ(s.log.lines.back(), "Done.");
    EXPECT_EQ(s.log.colour, LogColour::green);
}

TEST(SessionSpeed, AWholeSessionTakesVirtualMinutesAndRealMilliseconds) {
#ifdef QUILLMATE_SANITIZED
    // GTEST_SKIP returns from the test, so nothing below it runs in a sanitized build.
    GTEST_SKIP() << "real time is measured in the optimised build";
#endif
    SimulatedSession s;
    // Taken after the simulated session is built, so that only the run itself is timed. The steady
    // clock does not jump when the system time is changed.
    const auto start = std::chrono::steady_clock::now();
    s.run();
    const auto real = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(s.log.lines.back(), "Done.");
    // The lower bound shows that the session really kept its waits in virtual time; without it, a
    // session that skipped them would pass as fast.
    EXPECT_GT(s.clock.now(), sim::ms(110'000));
    EXPECT_LT(real, std::chrono::seconds(1));
}

TEST(SessionPortChoice, APortPickedByHandShowsEmptyBracketsAndNoMapEntryMeansNoPort) {
    SimulatedSession s;
    // Picking index 3 leads to COM3. The brackets stay empty because the device name is shown only
    // for a port found through the map.
    s.selector.index = 3;
    s.run();
    EXPECT_EQ(s.log.lines[0], "VCP found on COM3: []");
    EXPECT_EQ(s.log.lines[1], "COM3: [] opened...");
    // A fresh session, so that the port picked by hand above does not carry over: with the
    // selector untouched, the port can come only from the map.
    SimulatedSession none;
    none.map.entries.clear();
    none.run();
    EXPECT_EQ(none.log.lines, Lines{"no virtual comport found"});
    // The session must end before it tries to open anything.
    EXPECT_EQ(none.port.opens(), 0);
}

// Covers the lookup that turns a module's version text into an image set. The sessions above
// depend on it for their detected line and for the images they send.
TEST(ModuleVersion, ChoiceIsASubstringTestInOrder) {
    EXPECT_EQ(chooseImageSet("x 4.0.13_PROD 3.2.7.2")->imageSetName, "NS1030A");
    // The line shows the known version that matched and not the module's own text, so the trailing
    // 5 is gone.
    EXPECT_EQ(detectedLine(*chooseImageSet("3.2.7.25")), "Nemerix GPS module with firmware 3.2.7.2 detected");
    EXPECT_EQ(chooseImageSet("2.0.11.0")->imageSetName, "NS1030");
    // The comparison is case-sensitive. No match gives a null pointer, which a caller must test
    // for before using the result.
    EXPECT_EQ(chooseImageSet("4.0.13_prod"), nullptr);
}

}  // namespace
}  // namespace quillmate
