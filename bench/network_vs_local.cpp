// A receiver on another machine against one on the desk: the same paced re-flash (quillmate-sim,
// legacy bridge, about 45 s) through ser2net on 127.0.0.1 and straight through the
// pseudo-terminal. The network must cost the line nothing: time ratio goal <= 1.02.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "timed_run.h"
#include "support/ser2net.h"

namespace {

using quillmate::testing::ChildOptions;
using quillmate::testing::ChildProcess;
using quillmate::testing::Ser2net;
using Wall = std::chrono::steady_clock;

constexpr int kLongestMs = 600'000;

using Run = quillmate::bench::TimedRun;

// Plays one whole re-flash against a fresh simulator. The children are declared in the order they
// depend on each other, so at return the command line is destroyed first, then the server, and the
// simulator last.
Run reflash(bool throughNetwork) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--scenario", "legacy"});
    std::string port;
    const std::string prefix = "quillmate-sim: simulated receiver on ";
    // With the line "quillmate-sim: simulated receiver on /dev/pts/5" the port becomes
    // "/dev/pts/5". If several lines match, the last one counts.
    for (const std::string& line : sim.readAllLines(1000))
        if (line.starts_with(prefix)) port = line.substr(prefix.size());
    std::unique_ptr<Ser2net> server;
    ChildOptions options;
    if (throughNetwork) {
        server = std::make_unique<Ser2net>(port);
        port = server->address();
        // By now port holds the server's address, so the variable and --port name the same network
        // port, not the pseudo-terminal.
        options.environment.push_back("QUILLMATE_SIMULATED_PORTS=" + port);
    }
    // Starting the clock before the child counts its start-up in the wall time, while the
    // simulator's and ser2net's start-up stay outside.
    const auto start = Wall::now();
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", port}, options);
    const Run run = quillmate::bench::finish(cli, start, kLongestMs);
    sim.signal(SIGINT);
    sim.wait(5000);
    return run;
}

}  // namespace

int main() {
    // Checked first, so a machine without ser2net learns it before the 45 s local run.
    if (!Ser2net::available()) {
        std::fprintf(stderr, "ser2net is not installed (scripts/setup.sh installs it)\n");
        return 1;
    }
    const Run local = reflash(false);
    const Run remote = reflash(true);
    std::printf("pseudo-terminal: exit %d, %.1f s, processor %.2f s\n", local.status, local.wallSeconds, local.cpuSeconds);
    std::printf("through ser2net: exit %d, %.1f s, processor %.2f s\n", remote.status, remote.wallSeconds, remote.cpuSeconds);
    // For example, 45.0 s local and 45.9 s remote give 1.020. The ratios are only printed; the
    // exit code rests on both runs ending with status 0.
    std::printf("time ratio %.3f (target <= 1.02), processor ratio %.2f\n", remote.wallSeconds / local.wallSeconds,
                remote.cpuSeconds / local.cpuSeconds);
    return local.status == 0 && remote.status == 0 ? 0 : 1;
}
