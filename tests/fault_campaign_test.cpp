// Every fault the simulated receiver can play, and an unplug at 200 moments of a successful
// session: each session must end in bounded time with the port closed, its log ending as
// its stage demands, and no factory reset unless the flash succeeded.
#include <gtest/gtest.h>

#include "sim/scenarios.h"
#include "support/checks.h"
#include "support/simulated_session.h"

namespace quillmate {
namespace {

using testing::SimulatedSession;

void expectSoundEnd(const SimulatedSession& s, const std::string& label) {
    const std::vector<std::uint8_t> written = s.written();
    const testing::SessionEnd end{s.log.lines, written, s.port.isOpen(), s.context.sessionRunning, s.clock.now(), s.log.colour};
    EXPECT_EQ(testing::sessionEndProblem(end), "") << label;
    EXPECT_FALSE(endingSentence(s.record).empty()) << label;  // every ending is explained
}

TEST(FaultCampaign, EveryScenarioEndsSoundly) {
    int runs = 0;
    for (const sim::Scenario& scenario : sim::scenarios()) {
        SimulatedSession s(scenario.config);
        s.run();
        expectSoundEnd(s, std::string(scenario.name));
        ++runs;
    }
    EXPECT_EQ(runs, static_cast<int>(sim::scenarios().size()));
}

TEST(FaultCampaign, AnUnplugAtAnyOf200MomentsEndsSoundly) {
    SimulatedSession whole;
    whole.run();
    ASSERT_EQ(whole.log.colour, LogColour::green);
    const sim::Nanos length = whole.clock.now();
    int runs = 0;
    for (int k = 0; k < 200; ++k) {
        sim::ReceiverConfig config;
        config.unplugAt = length * k / 200;
        SimulatedSession s(config);
        s.run();
        expectSoundEnd(s, "unplug at " + std::to_string(*config.unplugAt / sim::kNanosPerMs) + " ms");
        EXPECT_NE(s.log.colour, LogColour::green);
        ++runs;
    }
    EXPECT_EQ(runs, 200);
}

}  // namespace
}  // namespace quillmate
