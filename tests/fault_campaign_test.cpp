// Every fault the simulated receiver can play, and an unplug at 200 moments of a successful
// session: each session must end in bounded time with the port closed, its log ending as
// its stage demands, and no factory reset unless the flash succeeded.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/scenarios.h"
#include "support/simulated_session.h"

namespace quillmate {
namespace {

using testing::SimulatedSession;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The longest a session may take: 20 probes (12 s), every time-out of the later stages once,
// both transfers at the slowest line, the pauses.
constexpr sim::Nanos kLongestSession = sim::ms(300'000);

void expectSoundEnd(const SimulatedSession& s, const std::string& label) {
    SCOPED_TRACE(label);
    const auto& lines = s.log.lines;
    EXPECT_FALSE(s.port.isOpen());
    EXPECT_FALSE(s.context.sessionRunning);
    EXPECT_LT(s.clock.now(), kLongestSession);
    ASSERT_FALSE(lines.empty());
    const bool passThrough = contains(lines, "Supported Pathwren Firmware detected") &&
                             std::any_of(s.receiver.seen().writes.begin(), s.receiver.seen().writes.end(),
                                         [](const sim::HostWrite& w) { return w.bytes == std::vector<std::uint8_t>{'&', 'D', '\r', '\n'}; });
    EXPECT_EQ(lines.back() == "Done.", passThrough);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Done."), passThrough ? 1 : 0);
    const bool flashed = contains(lines, "GPS module reported programming ok");
    const bool resetSent = std::any_of(s.receiver.seen().writes.begin(), s.receiver.seen().writes.end(),
                                       [](const sim::HostWrite& w) { return w.bytes.size() == 27 && w.bytes[0] == '0'; });
    if (resetSent) {
        EXPECT_TRUE(flashed);
    }
    if (s.log.colour == LogColour::green) {
        EXPECT_TRUE(flashed && resetSent);
        EXPECT_EQ(lines.back(), "Done.");
    }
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
