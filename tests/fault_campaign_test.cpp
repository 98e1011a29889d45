// Every fault the simulated receiver can play, and an unplug at 200 moments of a successful
// session: each session must end in bounded time with the port closed, its log ending as
// its stage demands, and no factory reset unless the flash succeeded.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "images/image_set.h"
#include "sim/scenarios.h"
#include "support/checks.h"
#include "support/simulated_session.h"

namespace quillmate {
namespace {

using testing::SimulatedSession;

void expectSoundEnd(const SimulatedSession& s, const std::string& label) {
    const std::vector<std::uint8_t> written = s.written();
    const testing::SessionEnd end{s.log.lines, written, s.port.isOpen(), s.context.quit.running(), s.clock.now(), s.log.colour};
    EXPECT_EQ(testing::sessionEndProblem(end), "") << label;
    EXPECT_FALSE(endingSentence(s.record, NextSteps::commandLine("--port COM5")).empty()) << label;  // every ending is explained
}

// Every way a session can end, but running.
constexpr Ending kEveryEnding[] = {Ending::noPort,          Ending::portNotOpened,     Ending::noBridge,
                                   Ending::lineNeverQuiet,
                                   Ending::bridgeUnsupported, Ending::noModule,        Ending::moduleUnsupported,
                                   Ending::identified,      Ending::standInRefused,    Ending::flashNotStarted, Ending::flashFailed,
                                   Ending::notConfirmed,    Ending::confirmed};

TEST(FaultCampaign, EveryScenarioEndsSoundlyAndTogetherTheyReachEveryEnding) {
    std::set<Ending> reached;
    for (const sim::Scenario& scenario : sim::scenarios()) {
        for (const SessionGoal goal : {SessionGoal::reflash, SessionGoal::identify}) {
            SimulatedSession s(scenario.config);
            s.run(goal);
            expectSoundEnd(s, std::string(scenario.name) + (goal == SessionGoal::identify ? " (identify)" : ""));
            reached.insert(s.record.ending);
        }
    }
    // What no receiver of quillmate-sim can play: no receiver at all, a port another program
    // holds, a receiver that is real hardware.
    sim::ReceiverConfig held, real;
    held.portHeldElsewhere = true;
    real.pretendRealHardware = true;
    for (const auto& [label, config, mapped] : {std::tuple{"no receiver", sim::ReceiverConfig{}, false},
                                                std::tuple{"port held", held, true}, std::tuple{"real receiver", real, true}}) {
        SimulatedSession s(config);
        if (!mapped) s.map.entries.clear();
        s.run();
        expectSoundEnd(s, label);
        reached.insert(s.record.ending);
    }
    for (const Ending ending : kEveryEnding) {
        if (ending == Ending::standInRefused && !imagesAreStandIns()) continue;  // a build with the real images writes
        EXPECT_TRUE(reached.count(ending)) << endingName(ending) << " is reached by no scenario";
    }
}

TEST(FaultCampaign, AnUnplugAtAnyOf200MomentsEndsSoundly) {
    SimulatedSession whole;
    whole.run();
    ASSERT_EQ(whole.log.colour, LogColour::green);
    const sim::Nanos length = whole.clock.now();
    for (int k = 0; k < 200; ++k) {
        sim::ReceiverConfig config;
        config.unplugAt = length * k / 200;
        SimulatedSession s(config);
        s.run();
        expectSoundEnd(s, "unplug at " + std::to_string(*config.unplugAt / sim::kNanosPerMs) + " ms");
        EXPECT_NE(s.log.colour, LogColour::green);
    }
}

}  // namespace
}  // namespace quillmate
