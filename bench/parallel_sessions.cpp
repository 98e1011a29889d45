// Several receivers at once: 8 simulated receivers (quillmate-sim --count 8, paced, legacy
// bridges so a session takes about 45 s) re-flashed together by one quillmate-cli, against
// one receiver alone. The line is the limit, not the host: together should take at most
// 1.1 x the time of one, with at most 8 x one session's processor time.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "timed_run.h"

namespace {

using quillmate::testing::ChildProcess;
using Wall = std::chrono::steady_clock;

constexpr int kLongestMs = 600'000;

using Run = quillmate::bench::TimedRun;

Run reflashTogether(int count) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--count", std::to_string(count), "--scenario", "legacy"});
    std::vector<std::string> arguments = {QUILLMATE_CLI_PATH};
    const std::string prefix = "quillmate-sim: simulated receiver on ";
    for (const std::string& line : sim.readAllLines(1000))
        if (line.starts_with(prefix)) arguments.insert(arguments.end(), {"--port", line.substr(prefix.size())});
    const auto start = Wall::now();
    ChildProcess cli(arguments);
    const Run run = quillmate::bench::finish(cli, start, kLongestMs);
    sim.signal(SIGINT);
    sim.wait(5000);
    return run;
}

}  // namespace

int main() {
    const Run one = reflashTogether(1);
    const Run eight = reflashTogether(8);
    std::printf("one receiver:    exit %d, %.1f s, processor %.2f s\n", one.status, one.wallSeconds, one.cpuSeconds);
    std::printf("eight receivers: exit %d, %.1f s, processor %.2f s\n", eight.status, eight.wallSeconds, eight.cpuSeconds);
    std::printf("time ratio %.3f (target <= 1.1), processor ratio %.2f (target <= 8)\n", eight.wallSeconds / one.wallSeconds,
                eight.cpuSeconds / one.cpuSeconds);
    return one.status == 0 && eight.status == 0 ? 0 : 1;
}
