// The re-flashing station's reaction time: from a receiver's appearance (quillmate-sim opens
// its pseudo-terminal and says so) to the session's first byte (the watch logs "… opened..."
// just before it sends its first probe). Three receivers arrive 4 s apart after the watch has
// started. By construction 1.0 to 1.5 s: one second of settling, then at most one look.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace {

using Steady = std::chrono::steady_clock;

}  // namespace

int main() {
    using quillmate::testing::ChildProcess;
    constexpr int kReceivers = 4;  // the first is there before the watch starts, and not timed
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing", "--count", std::to_string(kReceivers), "--arrive-every", "4"});
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch", "--identify", "--watch-count", std::to_string(kReceivers)});
    std::map<std::string, Steady::time_point> arrived;  // COM name → when it appeared
    std::vector<double> delays;
    const std::string announced = "quillmate-sim: simulated receiver on ";
    const auto deadline = Steady::now() + std::chrono::seconds(4 * kReceivers + 30);
    std::string pendingPath, firstCom;
    while (Steady::now() < deadline && static_cast<int>(delays.size()) < kReceivers - 1) {
        while (auto line = sim.readLine(20)) {
            if (line->starts_with(announced)) pendingPath = line->substr(announced.size());
            const auto pick = line->find("pick COM");
            if (pick != std::string::npos && !pendingPath.empty()) {
                const std::string com = line->substr(pick + 5, line->find(' ', pick + 5) - (pick + 5));
                arrived[com] = Steady::now();
                if (firstCom.empty()) firstCom = com;
                pendingPath.clear();
            }
        }
        while (auto line = cli.readLine(20)) {
            // "[COM97] COM97: [] opened..."
            if (!line->starts_with("[") || !line->ends_with(" opened...")) continue;
            const std::string com = line->substr(1, line->find(']') - 1);
            const auto found = arrived.find(com);
            if (found == arrived.end() || com == firstCom) continue;  // the first receiver was there before
            delays.push_back(std::chrono::duration<double>(Steady::now() - found->second).count());
        }
    }
    sim.signal(SIGINT);
    cli.signal(SIGINT);
    cli.wait(20000);
    sim.wait(5000);
    if (delays.empty()) {
        std::printf("watch arrival: no receiver was timed\n");
        return 1;
    }
    std::printf("watch arrival: appearance to first byte, %zu receivers:", delays.size());
    for (const double d : delays) std::printf(" %.2f s", d);
    std::printf(" (longest %.2f s; by construction 1.0 to 1.5 s)\n", *std::max_element(delays.begin(), delays.end()));
    return 0;
}
