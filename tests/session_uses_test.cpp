// The other ways to use a session: identification only, the closing sentence for each
// ending, and the wire trace, against the simulated receiver in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "link/port/tracing_serial_port.h"
#include "sim/scenarios.h"
#include "support/simulated_session.h"

namespace quillmate {
namespace {

using testing::SimulatedSession;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;
using Ending = Ending;

// One row of the table below: which simulated receiver to identify, how the session must end, and
// the lines its log must close with. Earlier log lines are not compared, so lastLines holds only
// the tail.
struct IdentifyCase {
    const char* scenario;
    Ending ending;
    Lines lastLines;
    bool legacy = false;  // a legacy bridge is released by closing the port alone
};

// GoogleTest finds this by its name and parameter type, and prints the scenario instead of the
// struct's raw bytes when a case fails.
void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << c.scenario; }

class Identify : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(Identify, StopsAtTheModulesVersionWritesNothingFurtherAndReleasesTheBridge) {
    const IdentifyCase& c = GetParam();
    // The scenario must be a name that scenarioConfig knows, since its result is dereferenced at
    // once.
    SimulatedSession s(*sim::scenarioConfig(c.scenario));
    s.run(SessionGoal::identify);
    // Asserted, not expected: with a shorter log, the iterator arithmetic below would step back
    // before begin().
    ASSERT_GE(s.log.lines.size(), c.lastLines.size());
    EXPECT_EQ(Lines(s.log.lines.end() - static_cast<long>(c.lastLines.size()), s.log.lines.end()), c.lastLines);
    EXPECT_EQ(s.record.ending, c.ending);
    const Names writes = s.writeNames();
    // Commands to the bridge start with "&", and the hot restart is what makes the module report
    // its version. Any other write, such as a boot loader entry or image data, fails here.
    for (const std::string& name : writes) EXPECT_TRUE(name.starts_with("&") || name == "hot restart") << name;
    EXPECT_EQ(s.receiver.passingThrough(), c.legacy);
    EXPECT_FALSE(s.port.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, Identify,
    ::testing::Values(
        IdentifyCase{"success", Ending::identified,
                     {"Nemerix GPS module with firmware 4.0.13_PROD detected", "A re-flash would write the NS1030A image set",
                      "Done."}},
        IdentifyCase{"legacy-4800", Ending::identified,
                     {"Nemerix GPS module with firmware 3.2.7.2 detected", "A re-flash would write the NS1030 image set",
                      "Done."},
                     true},
        IdentifyCase{"unknown-version", Ending::moduleUnsupported,
                     {"Unsupported Nemerix: NemeriX NS1030A, SW Release Version 4.0.13_prod", "Done."}},
        IdentifyCase{"silent-module", Ending::noModule, {"No response or no Nemerix GPS module", "Done."}}),
    [](const auto& caseInfo) {
        // GoogleTest accepts only letters, digits and underscores in a case's name, so
        // "legacy-4800" runs as legacy_4800.
        std::string name = caseInfo.param.scenario;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(WireTrace, AWholeSessionShowsTheExchangeInOrderAndStaysSmall) {
    SimulatedSession s;
    std::ostringstream out;
    // The tracing port wraps the simulated one, so the context is built by hand on it; s.run would
    // not take this port.
    TracingSerialPort traced(s.port, s.clock, out);
    SessionContext context(s.servicesOn(traced, s.clock, s.pump));
    runSession(context);
    // Only a session that ended well contains every step below, so stop here rather than report a
    // misleading missing step.
    ASSERT_EQ(s.log.colour, LogColour::green);
    const std::string trace = out.str();
    // The Overview's exchange, as it must appear in order.
    std::size_t at = 0;
    // Steps are substrings of trace lines, where bytes that do not print appear as dots: "&A\r\n"
    // is 26 41 0D 0A and reads "&A..". Repeated steps rely on their place in the list: the second
    // "rate 9600" is searched for only from "|OK|" onwards.
    for (const char* step : {"open COM5 -> 0", "rate 9600", "> 9600  4 bytes  26 41 0D 0A |&A..|", "< 9600  2 bytes  30 30 |00|",
                             "|&B..|", "|&D..|", "|..$PNMRX111,HOT*17..|", "|$PNMVER,NemeriX NS1030A",
                             "|$PNMRX601,38400*00", "rate 38400", "|..........NM|", "|RX|", "|.SP", "|BR", "|.BT", "|PC",
                             "|EX|", "|OK|", "rate 9600", "|$GPGGA", "|0....$PNMRX111,FACTORY*10..|", "rate 300", "rate 9600",
                             "close"}) {
        const std::size_t found = trace.find(step, at);
        ASSERT_NE(found, std::string::npos) << "not found in order: " << step;
        // The next search starts at this match, not after it, so two equal steps in a row would
        // both be satisfied by the same text. Keep neighbouring steps different.
        at = found;
    }
    EXPECT_LT(trace.size(), 3'000'000u);
}

TEST(WireTrace, ItBeginsWithItsHeaderAndMarksAQuitAndAVanishedLineWhereTheyHappen) {
    std::size_t count = 0;
    const auto occurrences = [&count](const std::string& text, const std::string& what) {
        count = 0;
        // Moving on by one character after each hit keeps find from returning the same position
        // for ever.
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++count;
        return count;
    };
    {
        SimulatedSession s;
        s.pump.quitAt = sim::ms(60'000);   // in the application's transfer
        s.pump.forceAt = sim::ms(62'000);  // and insisting
        std::ostringstream out;
        TracingSerialPort traced(s.port, s.clock, out, "quillmate-cli 9.9.9; port COM5");
        SessionContext context(s.servicesOn(traced, s.clock, s.pump));
        runSession(context);
        const std::string trace = out.str();
        // The header carries time 0 because virtual time has not yet moved when the tracing port
        // is built.
        EXPECT_TRUE(trace.starts_with("         0 ms  # quillmate-cli 9.9.9; port COM5\n")) << trace.substr(0, 80);
        EXPECT_EQ(occurrences(trace, "# the user asked to stop during the firmware's write"), 1u);
        EXPECT_EQ(occurrences(trace, "# the user insists on stopping during the firmware's write"), 1u);
        EXPECT_LT(trace.find("# the user insists"), trace.find("discard output"));
    }
    {
        SimulatedSession s(*sim::scenarioConfig("unplug"));
        std::ostringstream out;
        TracingSerialPort traced(s.port, s.clock, out);
        SessionContext context(s.servicesOn(traced, s.clock, s.pump));
        runSession(context);
        // Exactly one: a mark repeated by later calls on the dead line would fail too.
        EXPECT_EQ(occurrences(out.str(), "# the line is gone: the device vanished"), 1u);
    }
}

// A peer that never stops sending: every read fills what it is asked for.
class FloodingPort final : public SerialPort {
public:
    int open(int, int, int) override { return 0; }
    // This 1 comes back in the trace as "close -> 1", which the test looks for at its end.
    int close() override { return 1; }
    int setBaud(unsigned) override { return 1; }
    int setWriteNoWait(int on) override { return on; }
    int write(const std::uint8_t*, int) override { return 1; }
    // Never returns 0, so a caller that reads until the line is empty would not finish; the test
    // bounds its loop by a byte count instead.
    int read(std::uint8_t* buffer, int largestCount) override {
        std::fill(buffer, buffer + largestCount, static_cast<std::uint8_t>('x'));
        return largestCount;
    }
    int bytesWaiting() override { return 4096; }
    int clearReceive() override { return 1; }
    int discardOutput() override { return 1; }
    void waitForInput(std::uint32_t) override {}
    void idle(std::uint32_t) override {}
    bool lineGone() const override { return false; }
    bool reachesSimulatedReceiver() const override { return false; }
};

TEST(WireTrace, AFloodOfBytesReadIsCutWithOneLineSayingHowManyWereLeftOut) {
    sim::VirtualClock clock;
    FloodingPort flood;
    std::ostringstream out;
    {
        // The inner scope destroys the tracing port before the text is examined, so anything
        // written as late as its destruction is included.
        TracingSerialPort traced(flood, clock, out);
        traced.open(0, 4096, 4096);
        // 20 runs of reads, each after a probe of the session's own: 2.5 MiB read in all.
        constexpr int kRuns = 20;
        constexpr std::size_t kReadInARun = 128 * 1024;
        // Seven divides neither the run length nor the 65536 limit. A run therefore takes 18725
        // reads and 131075 bytes, 3 more than kReadInARun, and the limit falls inside a read,
        // which must be split exactly.
        std::uint8_t buffer[7];
        for (int run = 0; run < kRuns; ++run) {
            const std::uint8_t probe[] = {'&', 'A', '\r', '\n'};
            // The write ends the previous row of reads, so each run gets its own allowance and its
            // own line for what was left out.
            traced.write(probe, sizeof probe);
            for (std::size_t got = 0; got < kReadInARun; got += sizeof buffer) traced.read(buffer, sizeof buffer);
            clock.advanceBy(sim::ms(10));
        }
        traced.close();
    }
    const std::string trace = out.str();
    std::istringstream lines(trace);
    std::size_t leftOutLines = 0, leftOut = 0, shown = 0;
    std::vector<std::size_t> eachLeftOut;
    for (std::string line; std::getline(lines, line);) {
        if (const std::size_t at = line.find("# "); at != std::string::npos &&
                                                   line.find(" bytes read left out here (a trace shows at most 65536 bytes "
                                                             "read in a row, 1048576 in all)") != std::string::npos) {
            ++leftOutLines;
            // The count follows "# " directly, and stoul stops at the space after it.
            eachLeftOut.push_back(std::stoul(line.substr(at + 2)));
            leftOut += eachLeftOut.back();
        } else if (const std::size_t read = line.find("< 0  "); read != std::string::npos) {
            // The 0 is the rate, as this test never sets one. The byte count starts right after
            // the five characters of "< 0  ".
            shown += std::stoul(line.substr(read + 5));
        }
    }
    // One line per run of reads, after what was shown of it; nothing read is lost uncounted.
    ASSERT_EQ(leftOutLines, 20u);
    EXPECT_EQ(shown, TracingSerialPort::kMostReadShown);
    // Rounds each run up to whole reads of 7: 20 runs of 131075 make 2621500 bytes.
    const std::size_t read = 20 * ((128 * 1024 + 6) / 7 * 7);
    EXPECT_EQ(shown + leftOut, read);
    // The first run shows 65536 bytes and leaves out 65539. Sixteen such runs use up the 1048576
    // allowed in all, so the last four show nothing.
    EXPECT_EQ(eachLeftOut.front(), (128 * 1024 + 6) / 7 * 7 - TracingSerialPort::kMostReadShownInARow);
    EXPECT_EQ(eachLeftOut.back(), (128 * 1024 + 6) / 7 * 7);  // the whole bound spent: none shown
    // A byte shown costs about four characters, three in hex and one as text, so the permitted 1
    // MiB needs some 4.2 million. Uncut, the flood would pass 10 million.
    EXPECT_LT(trace.size(), 6'000'000u);
    // Events after the bound is spent must still be traced; only the bytes read are cut.
    EXPECT_NE(trace.rfind("close -> 1"), std::string::npos);
}

}  // namespace
}  // namespace quillmate
