// Quits at every stage of a session, once or insisting, behind every kind of bridge; and every
// way a session ends, with its closing sentence followed to the letter. All against the
// simulated receiver in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/port_session.h"
#include "sim/scenarios.h"
#include "support/simulated_session.h"

namespace quillmate {
namespace {

using testing::SimulatedSession;
using Ending = Ending;
using Lines = std::vector<std::string>;

constexpr sim::Nanos kInsistAfter = sim::ms(3000);
// The sessions run on COM5; a command a sentence gives names it as the command line would.
const NextSteps kStepsOnCom5 = NextSteps::commandLine(cli::receiverOptions(false, "", "COM5"));

// Asks to quit once the session reaches a stage, and with insist set asks again a little later.
struct StagedQuitPump final : EventPump {
    std::function<bool()> reached;
    const sim::VirtualClock* clock = nullptr;
    bool insist = false;
    sim::Nanos quitAt = -1;
    QuitLevel pumpEvents() override {
        if (quitAt < 0 && reached()) quitAt = clock->now();
        if (quitAt < 0) return QuitLevel::none;
        return insist && clock->now() >= quitAt + kInsistAfter ? QuitLevel::force : QuitLevel::stop;
    }
};

bool logged(const SimulatedSession& s, const std::string& line) {
    return std::find(s.log.lines.begin(), s.log.lines.end(), line) != s.log.lines.end();
}

bool wrote(const SimulatedSession& s, const std::string& name) {
    const auto names = s.writeNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Where in the session the quit comes, and where that stage lies against the write.
enum class Phase { beforeWrite, inWrite, afterWrite };
struct Stage {
    const char* name;
    Phase phase;
    std::function<bool(const SimulatedSession&)> reached;
    bool legacyOnly = false;
};

const Stage kStages[] = {
    {"legacy_fast_rate_move", Phase::beforeWrite, [](const auto& s) { return wrote(s, "&C01"); }, true},
    {"legacy_move_back", Phase::beforeWrite,
     [](const auto& s) { return wrote(s, "&C33") || wrote(s, "&C67"); }, true},
    {"pass_through_move", Phase::beforeWrite, [](const auto& s) { return wrote(s, "&D"); }},
    {"identifying", Phase::beforeWrite, [](const auto& s) { return logged(s, "Detecting GPS module..."); }},
    {"programming_rate_move", Phase::beforeWrite,
     [](const auto& s) { return wrote(s, "rate 38400") || wrote(s, "rate 115200"); }},
    {"boot_loader_entry", Phase::beforeWrite, [](const auto& s) { return wrote(s, "entry"); }},
    {"almanac", Phase::inWrite, [](const auto& s) { return logged(s, "Programming Almanac..."); }},
    {"application", Phase::inWrite, [](const auto& s) { return logged(s, "Bytes to program: 428072"); }},
    {"after_ok", Phase::afterWrite, [](const auto& s) { return logged(s, "GPS module reported programming ok"); }},
};

struct Bridge {
    const char* name;
    const char* scenario;
    bool legacy;
};
const Bridge kBridges[] = {{"newer", "success", false}, {"legacy", "legacy", true}, {"found_at_4800", "bridge-4800", false}};

struct InterruptionCase {
    const Stage* stage;
    const Bridge* bridge;
    bool insist;
};

void PrintTo(const InterruptionCase& c, std::ostream* os) {
    *os << c.stage->name << "/" << c.bridge->name << (c.insist ? "/twice" : "/once");
}

std::vector<InterruptionCase> allInterruptions() {
    std::vector<InterruptionCase> cases;
    for (const Stage& stage : kStages)
        for (const Bridge& bridge : kBridges)
            for (bool insist : {false, true})
                if (!stage.legacyOnly || bridge.legacy) cases.push_back({&stage, &bridge, insist});
    return cases;
}

// Does what the closing sentence says before the next run: re-plugging is a power cycle.
void followSentence(SimulatedSession& s, const std::string& sentence) {
    if (sentence.find("re-plug") != std::string::npos || sentence.find("Re-plug") != std::string::npos ||
        sentence.find("plug it in again") != std::string::npos)
        s.receiver.powerCycle(s.clock.now());
}

// Runs a session again on the same receiver, as the user would after following the sentence.
Ending nextSessionEnding(SimulatedSession& s) {
    s.clock.advanceBy(sim::ms(5000));
    s.pump.quitAt = sim::kNever;
    s.pump.forceAt = sim::kNever;
    s.run();
    return s.record.ending;
}

// The command a closing sentence gives in parentheses, as quillmate-cli reads it; nothing
// when the sentence gives none.
std::optional<cli::CliOptions> commandIn(const std::string& sentence) {
    constexpr std::string_view kProgram = "(quillmate-cli ";
    const std::size_t at = sentence.find(kProgram);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = sentence.find(')', at);
    std::vector<std::string> words;
    std::istringstream text(sentence.substr(at + kProgram.size(), end - at - kProgram.size()));
    for (std::string word; text >> word;) words.push_back(word);
    const cli::ParseResult parsed = cli::parseArguments(words);
    EXPECT_TRUE(parsed.options.has_value()) << parsed.error << ": " << sentence;
    return parsed.options;
}

// Runs the command a sentence gives exactly as printed, on a receiver Auto does not look for
// (a pseudo-terminal, a network port): the command has to name its port. Its ending, or
// running when the sentence gives no command.
Ending endingOfItsCommand(SimulatedSession& s, const std::string& sentence) {
    const auto command = commandIn(sentence);
    if (!command) return Ending::running;
    EXPECT_LE(command->ports.size(), 1u) << sentence;
    const PortTarget target = command->ports.empty() ? PortTarget::automatic() : command->ports.front();
    const auto entries = s.map.entries;
    s.map.entries.clear();
    s.selector.index = target.comNumber().value_or(0);
    s.clock.advanceBy(sim::ms(5000));
    s.run(command->identify ? SessionGoal::identify : SessionGoal::reflash);
    s.map.entries = entries;
    s.selector.index = 0;
    return s.record.ending;
}

class Interruption : public ::testing::TestWithParam<InterruptionCase> {};

TEST_P(Interruption, LeavesReceiverAndSentenceSoTheNextRunEndsAsPromised) {
    const InterruptionCase& c = GetParam();
    const sim::ReceiverConfig config = *sim::scenarioConfig(c.bridge->scenario);
    SimulatedSession s(config);
    StagedQuitPump quit;
    quit.reached = [&] { return c.stage->reached(s); };
    quit.clock = &s.clock;
    quit.insist = c.insist;
    SessionContext context{s.servicesOn(s.port, s.clock, quit)};
    const SessionRecord record = runSession(context);
    ASSERT_GE(quit.quitAt, 0) << "the session never reached the stage";
    s.receiver.advanceTo(s.clock.now() + sim::ms(10'000));  // everything still on its way arrives

    EXPECT_FALSE(s.port.isOpen());
    EXPECT_TRUE(record.interrupted);
    EXPECT_EQ(s.receiver.seen().bytesAfterRelease, 0) << "bytes reached the bridge after its release";
    EXPECT_TRUE(s.receiver.seen().violations.empty()) << s.receiver.seen().violations.front();
    EXPECT_EQ(s.receiver.bridgeRate(), config.bridgeRate) << "the bridge was left at another rate";
    if (!c.bridge->legacy) {
        EXPECT_FALSE(s.receiver.passingThrough()) << "the bridge was not released";
    }
    if (record.passThroughEntered) {
        EXPECT_EQ(s.log.lines.back(), "Done.");
    }
    // The log says the user stopped the session, and blames no device for it.
    EXPECT_EQ(std::count(s.log.lines.begin(), s.log.lines.end(), "Stopped by the user"), 1);
    for (const std::string& line : s.log.lines)
        for (const char* blame : {"ERROR", "No response", "Failure to", "RX expected", "Failed to connect", "Unable to quit",
                                  "Wrong number of hex-chars"})
            EXPECT_EQ(line.find(blame), std::string::npos) << line;

    const std::string sentence = endingSentence(record, kStepsOnCom5);
    const bool forced = c.stage->phase == Phase::inWrite && c.insist;
    Ending promised = Ending::confirmed;
    if (c.stage->phase == Phase::inWrite && !c.insist) {
        // The write went on to its end; the session stopped there, the module runs the new firmware.
        EXPECT_EQ(s.log.notices.size(), 1u);
        EXPECT_TRUE(logged(s, "GPS module reported programming ok"));
        EXPECT_TRUE(s.receiver.module().restartedAfterFlash());
        EXPECT_FALSE(logged(s, "GPS module has rebooted and is sending data ok"));  // the restart check is skipped
    } else if (forced) {
        EXPECT_FALSE(s.receiver.module().firmwareWhole());
        // Cut in the almanac, the module may or may not start again (this one does not, and the
        // sentence says what then); cut in the application, nothing helps, and it says so.
        const bool almanac = !logged(s, "Programming Application...");
        EXPECT_NE(sentence.find(almanac ? "the module may still start" : "cannot reach a module in that state"),
                  std::string::npos)
            << sentence;
        promised = Ending::noModule;
    } else {
        EXPECT_TRUE(s.log.notices.empty());
        EXPECT_TRUE(s.receiver.module().firmwareWhole());
    }
    if (c.stage->phase == Phase::afterWrite) {
        EXPECT_TRUE(s.receiver.module().restartedAfterFlash());
    }

    followSentence(s, sentence);
    // Only a cut in the almanac leaves a module worth identifying; the command, as printed,
    // finds this one silent.
    const bool givesCommand = forced && !logged(s, "Programming Application...");
    EXPECT_EQ(endingOfItsCommand(s, sentence), givesCommand ? Ending::noModule : Ending::running) << sentence;
    EXPECT_EQ(nextSessionEnding(s), promised) << "after: " << sentence;
}

INSTANTIATE_TEST_SUITE_P(Stages, Interruption, ::testing::ValuesIn(allInterruptions()), [](const auto& caseInfo) {
    const InterruptionCase& c = caseInfo.param;
    return std::string(c.stage->name) + "_" + c.bridge->name + (c.insist ? "_twice" : "_once");
});

// Insisting the moment a whole batch of frames (about 8 KB, twice what the device holds) was
// handed to the port: what is still queued must be discarded, or it reaches the bridge after
// its release.
TEST(ForcedStop, InsistingRightAfterAWholeBatchWasQueuedSendsNothingPastTheRelease) {
    sim::ReceiverConfig config;
    config.requestSizes = {7936};  // 31 frames of 256 bytes to a batch
    SimulatedSession s(config);
    bool forced = false;
    StagedQuitPump quit;
    quit.clock = &s.clock;
    quit.reached = [&] { return logged(s, "Bytes to program: 428072"); };
    struct InsistAfterBatch final : EventPump {
        StagedQuitPump& quit;
        const SimulatedSession& s;
        bool& forced;
        InsistAfterBatch(StagedQuitPump& q, const SimulatedSession& session, bool& f) : quit(q), s(session), forced(f) {}
        QuitLevel pumpEvents() override {
            const QuitLevel level = quit.pumpEvents();
            const auto& writes = s.receiver.seen().writes;
            if (level == QuitLevel::stop && !writes.empty() && writes.back().bytes.size() >= 8000 &&
                writes.back().at == s.clock.now())
                forced = true;
            return forced ? QuitLevel::force : level;
        }
    } pump(quit, s, forced);
    SessionContext context{s.servicesOn(s.port, s.clock, pump)};
    const SessionRecord record = runSession(context);
    s.receiver.advanceTo(s.clock.now() + sim::ms(10'000));
    ASSERT_TRUE(forced) << "no batch of 8 KB was queued while the quit stood";
    EXPECT_TRUE(record.forcedStop);
    EXPECT_TRUE(s.receiver.seen().saw("released"));
    EXPECT_EQ(s.receiver.seen().bytesAfterRelease, 0) << "bytes reached the bridge after its release";
}

struct GracefulCase {
    const char* scenario;
    sim::Nanos quitAt;  // inside the application transfer
};

void PrintTo(const GracefulCase& c, std::ostream* os) { *os << c.scenario; }

class GracefulStop : public ::testing::TestWithParam<GracefulCase> {};

// The newer bridge writes at 38400, the legacy one at 115200: the estimate follows the rate.
INSTANTIATE_TEST_SUITE_P(Rates, GracefulStop,
                         ::testing::Values(GracefulCase{"success", sim::ms(30'000)}, GracefulCase{"legacy", sim::ms(15'000)}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.scenario); });

TEST_P(GracefulStop, TheNoticeSaysHowLongTheRestOfTheWriteTakes) {
    SimulatedSession s(*sim::scenarioConfig(GetParam().scenario));
    const sim::Nanos quitAt = GetParam().quitAt;
    s.pump.quitAt = quitAt;
    s.run();
    ASSERT_EQ(s.log.notices.size(), 1u);
    const std::string& notice = s.log.notices[0];
    EXPECT_TRUE(notice.starts_with("Stopping once the new firmware is written (about ")) << notice;
    EXPECT_TRUE(notice.ends_with(" s): stopping earlier would leave the module without working firmware. Quit again "
                                 "to stop at once."))
        << notice;
    const int announced = std::stoi(notice.substr(notice.find("about ") + 6));
    const auto& timeline = s.receiver.seen().timeline;
    const auto ok = std::find_if(timeline.begin(), timeline.end(),
                                 [](const sim::TimelineEvent& e) { return e.kind == sim::TimelineEvent::Kind::reply && e.text == "OK"; });
    ASSERT_NE(ok, timeline.end());
    const double actual = static_cast<double>(ok->at - quitAt) / 1e9;
    EXPECT_NEAR(announced, actual, actual * 0.25 + 2) << "announced " << announced << " s, took " << actual << " s";
}

// A user's stop is no fault of the receiver's: its word is "stopped", with the stage it
// stopped at kept beside it; a session that reached its goal keeps its own word.
TEST(StopWord, AStopAtEveryStageIsStoppedWithWhereItStopped) {
    struct Row {
        const char* scenario;
        const char* stage;  // the quit comes once this line is logged; empty: no quit
        bool insist;
        const char* word;
        const char* stoppedAt;
    };
    for (const Row& row : {
             Row{"success", "opened...", false, "stopped", "no-bridge"},
             Row{"success", "Detecting GPS module...", false, "stopped", "no-module"},
             Row{"success", "Programming Application...", true, "stopped", "flash-failed"},
             Row{"success", "Programming Application...", false, "stopped", "not-confirmed"},
             Row{"silent-module", "", false, "no-module", ""},
             // Asked to stop during the write, which went on and then failed by itself: a fault.
             Row{"stall", "Programming Almanac...", false, "flash-failed", ""},
             Row{"success", "", false, "confirmed", ""},
         }) {
        SimulatedSession s(*sim::scenarioConfig(row.scenario));
        StagedQuitPump quit;
        quit.clock = &s.clock;
        quit.insist = row.insist;
        const std::string stage = row.stage;
        quit.reached = [&] {
            return !stage.empty() && std::any_of(s.log.lines.begin(), s.log.lines.end(),
                                                 [&](const std::string& l) { return l.ends_with(stage); });
        };
        SessionContext context{s.servicesOn(s.port, s.clock, quit)};
        const SessionRecord record = runSession(context);
        EXPECT_EQ(endingWord(record), row.word) << row.scenario << " / " << row.stage;
        if (std::string(row.word) == "stopped") {
            EXPECT_EQ(endingName(record.ending), row.stoppedAt) << row.stage;
        }
    }
}

// Every way a session ends, and whether doing what its closing sentence says (the command it
// gives run as printed, then the next run) leads where it promises.
TEST(ClosingSentences, HoldWhenFollowed) {
    struct Row {
        const char* scenario;
        sim::Nanos quitAt;
        Ending ending;
        std::string sentenceStart;
        Ending next;  // how the next session ends once the sentence was followed
        Ending command = Ending::running;  // how the command the sentence gives ends
    };
    const sim::Nanos never = sim::kNever;
    for (const Row& row : {
             Row{"success", never, Ending::confirmed, "Re-flash confirmed", Ending::confirmed},
             Row{"no-bridge", never, Ending::noBridge, "The receiver's bridge did not answer", Ending::noBridge},
             Row{"unsupported-bridge", never, Ending::bridgeUnsupported, "This receiver's bridge firmware does not allow",
                 Ending::bridgeUnsupported},
             Row{"silent-module", never, Ending::noModule, "No GPS module answered", Ending::noModule},
             Row{"unknown-version", never, Ending::moduleUnsupported,
                 "The module runs a firmware no built-in image set fits: nothing was written and it keeps that "
                 "firmware; this program cannot re-flash it, so the receiver can be unplugged.",
                 Ending::moduleUnsupported},
             Row{"no-rx", never, Ending::flashNotStarted, "Re-flashing could not start: the module kept its old firmware but",
                 Ending::flashNotStarted},
             Row{"stall", never, Ending::flashFailed, "Re-flashing failed part-way: the module is left without", Ending::noModule},
             // This module does not start after the cut: identified as the sentence says, it does not answer.
             Row{"almanac-stall", never, Ending::flashFailed,
                 "Re-flashing failed while the almanac was being written, before the new firmware itself: the module "
                 "may still start. Re-plug the receiver and identify it (quillmate-cli --identify --port COM5); if the "
                 "module answers, run again to re-flash it, and if not, this program cannot bring it back.",
                 Ending::noModule, Ending::noModule},
             // The almanac's completion never came: the application was never begun.
             Row{"no-pc", never, Ending::flashFailed, "Re-flashing failed while the almanac was being written",
                 Ending::noModule, Ending::noModule},
             // The boot loader's fault stays: the next run identifies the module and fails at the same place.
             Row{"no-ok", never, Ending::flashFailed, "The new firmware was written but the boot loader did not confirm",
                 Ending::flashFailed},
             Row{"no-position", never, Ending::notConfirmed, "The new firmware was written but", Ending::notConfirmed},
             Row{"success", sim::ms(50), Ending::noBridge, "Interrupted by the user: nothing was written", Ending::confirmed},
             Row{"legacy", never, Ending::confirmed, "Re-flash confirmed", Ending::confirmed},
             Row{"unplug", never, Ending::flashFailed, "The receiver went away while the new firmware was being written",
                 Ending::noModule},
         }) {
        SimulatedSession s(*sim::scenarioConfig(row.scenario));
        s.pump.quitAt = row.quitAt;
        s.run();
        const std::string sentence = endingSentence(s.record, kStepsOnCom5);
        EXPECT_EQ(s.record.ending, row.ending) << row.scenario << " quit at " << row.quitAt;
        EXPECT_TRUE(sentence.starts_with(row.sentenceStart)) << row.scenario << ": " << sentence;
        followSentence(s, sentence);
        EXPECT_EQ(endingOfItsCommand(s, sentence), row.command) << row.scenario << ": " << sentence;
        EXPECT_EQ(nextSessionEnding(s), row.next) << row.scenario << " after: " << sentence;
    }
    SimulatedSession none;
    none.map.entries.clear();
    none.run();
    EXPECT_EQ(none.record.ending, Ending::noPort);
    sim::ReceiverConfig busy;
    busy.portHeldElsewhere = true;
    SimulatedSession refused(busy);
    refused.run();
    EXPECT_EQ(refused.record.ending, Ending::portNotOpened);
    sim::ReceiverConfig real;
    real.pretendRealHardware = true;
    SimulatedSession standIn(real);
    standIn.run();
    EXPECT_EQ(standIn.record.ending, Ending::standInRefused);
}

TEST(ClosingSentences, ALegacyBridgeLeftPassingThroughAsksForARePlugBeforeTheNextRun) {
    SimulatedSession s(*sim::scenarioConfig("legacy"));
    s.run(SessionGoal::identify);
    const std::string sentence = endingSentence(s.record, kStepsOnCom5);
    EXPECT_EQ(sentence, "Module identified: nothing was written to it. Re-plug the receiver before the next run: its "
                        "bridge stays passing through to the module.");
    EXPECT_TRUE(s.receiver.passingThrough());
    // Without the re-plug the next run cannot reach the bridge.
    s.clock.advanceBy(sim::ms(1000));
    s.run();
    EXPECT_EQ(s.record.ending, Ending::noBridge);
    followSentence(s, sentence);
    EXPECT_EQ(nextSessionEnding(s), Ending::confirmed);
}

}  // namespace
}  // namespace quillmate
