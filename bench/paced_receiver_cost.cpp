// The in-process paced receiver's processor cost (what quillmate-cli --simulate runs on
// Windows, where there are no pseudo-terminals), measured here on Linux without Wine: a whole
// paced re-flash of the legacy bridge's receiver (115200 bit/s, about 43 s) in this process,
// its processor time over its wall time.
#include <chrono>
#include <cstdio>

#include "processor_time.h"
#include "link/port/clock.h"
#include "session/session.h"
#include "sim/paced_sim_port.h"
#include "sim/scenarios.h"
#include "support/recording_front_end.h"

namespace {

struct NoQuit final : quillmate::EventPump {
    quillmate::QuitLevel pumpEvents() override { return quillmate::QuitLevel::none; }
};

double processorSeconds() { return quillmate::bench::processorSeconds(RUSAGE_SELF); }

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmate;
    testing::RecordingFrontEnd frontEnd;
    frontEnd.map.entries["\\Device\\USBSER000"] = "COM5";
    sim::PacedSimPort port{*sim::scenarioConfig(argc > 1 ? argv[1] : "legacy")};
    SteadyClock clock;
    NoQuit pump;
    SessionContext context{frontEnd.servicesOn(port, clock, pump)};
    const auto start = std::chrono::steady_clock::now();
    const double before = processorSeconds();
    const SessionRecord record = runSession(context, SessionGoal::reflash);
    const double used = processorSeconds() - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("paced in-process receiver, %s re-flash: %s, processor %.2f s in %.1f s = %.2f %% of one core\n",
                argc > 1 ? argv[1] : "legacy", record.ending == Ending::confirmed ? "confirmed" : "NOT confirmed", used, wall, 100.0 * used / wall);
    return record.ending == Ending::confirmed ? 0 : 1;
}
