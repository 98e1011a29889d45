// The re-flashing station's idle cost: quillmate-cli --watch with nothing plugged in (no
// simulated receiver running either), as a share of one core over 30 s once it has started.
// Goal: at most 0.1 %.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace {

// The process's processor time so far (user and system), in seconds, from /proc.
double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && in >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
    using quillmate::testing::ChildProcess;
    constexpr int kWatchSeconds = 30;
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past its start
    const double before = processorSeconds(cli.pid());
    std::this_thread::sleep_for(std::chrono::seconds(kWatchSeconds));
    const double used = processorSeconds(cli.pid()) - before;
    cli.signal(SIGINT);
    cli.readAllLines(10000);
    const int status = cli.wait(10000);
    std::printf("--watch with nothing plugged in: exit %d, processor %.2f s in %d s = %.3f %% of one core (target <= 0.1 %%)\n",
                status, used, kWatchSeconds, 100.0 * used / kWatchSeconds);
    return status == 0 ? 0 : 1;
}
