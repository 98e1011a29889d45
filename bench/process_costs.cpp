// What the programs cost as a person runs them: the command line's processor share during a
// real-time legacy re-flash, peak memory of quillmate-cli --simulate and of the window, and
// the window's time from start to first paint. Each figure names its command.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/child_process.h"

namespace {

using quillmate::testing::ChildOptions;
using quillmate::testing::ChildProcess;
using Wall = std::chrono::steady_clock;

constexpr int kLongestMs = 300'000;  // a paced session takes about two minutes

ChildOptions offscreen() {
    ChildOptions options;
    options.environment = {"QT_QPA_PLATFORM=offscreen"};
    return options;
}

// The pseudo-terminal quillmate-sim plays on, from the first line it prints.
std::string simulatorPath(ChildProcess& sim) {
    // The path is what follows the last space: "... receiver on /dev/pts/7" gives "/dev/pts/7".
    // With no line at all, rfind returns npos, adding 1 wraps it to 0, and the path is empty.
    const std::string first = sim.readLine(5000).value_or("");
    sim.readAllLines(200);
    return first.substr(first.rfind(' ') + 1);
}

// 1 s and 250000 us give 1.25.
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

// Each block starts its own programs and waits for them before the next block begins, so that one
// measurement does not load the processor during another.
int main() {
    {
        ChildProcess sim({QUILLMATE_SIM_PATH, "--scenario", "legacy"});
        const std::string path = simulatorPath(sim);
        const auto start = Wall::now();
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", path});
        cli.readAllLines(kLongestMs);
        const int status = cli.wait(kLongestMs);
        // Read after the wait, because the system hands over a child's final totals when it is
        // collected.
        const rusage& usage = cli.usage();
        const double wall = std::chrono::duration<double>(Wall::now() - start).count();
        // User and system time together: 0.2 s and 0.1 s over a wall time of 120 s print as 0.25%.
        const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        std::printf("quillmate-cli --port <pty> against quillmate-sim --scenario legacy (paced): exit %d, "
                    "CPU %.3f s / wall %.1f s = %.2f%% (target < 1%%)\n",
                    status, cpu, wall, 100.0 * cpu / wall);
        sim.signal(SIGINT);
        sim.wait(5000);
    }
#ifdef QUILLMATE_WINDOW_CHILD_PATH  // built only with the window
    {
        // Taken before the process is created, so the first-paint figure includes loading the
        // program and starting Qt.
        const auto start = Wall::now();
        ChildProcess window({QUILLMATE_WINDOW_CHILD_PATH}, offscreen());
        // The window child prints and flushes "painted" at its first paint event. Another line, or
        // none in time, leaves painted false; the time is still printed, marked as having seen no
        // paint.
        const bool painted = window.readLine(kLongestMs) == "painted";
        const double toPaint = std::chrono::duration<double, std::milli>(Wall::now() - start).count();
        window.readAllLines(kLongestMs);
        const int status = window.wait(kLongestMs);
        const rusage& usage = window.usage();
        // Linux gives ru_maxrss in kilobytes, so 81920 prints as 80.0 MB.
        std::printf("window offscreen (TForm1, one whole simulated session): first paint after %.0f ms "
                    "(target < 300 ms)%s, peak resident %.1f MB (target < 80 MB), exit %d\n",
                    toPaint, painted ? "" : " [no paint seen]", static_cast<double>(usage.ru_maxrss) / 1024.0, status);
    }
    {
        ChildProcess sim({QUILLMATE_SIM_PATH, "--scenario", "legacy"});
        const std::string path = simulatorPath(sim);
        ChildProcess window({QUILLMATE_WINDOW_CHILD_PATH, "--port", path}, offscreen());
        // The child prints two lines once its session is over, the gap first and then "done" or
        // "failed", so this read waits through the whole transfer and the order of the two reads
        // matters. A line that does not come prints as empty text.
        const std::string gap = window.readLine(kLongestMs).value_or("");
        const std::string outcome = window.readLine(kLongestMs).value_or("");
        window.wait(kLongestMs);
        std::printf("window on quillmate-sim --scenario legacy (paced), offscreen: %s (target < 50 ms), session %s\n",
                    gap.c_str(), outcome.c_str());
        // The simulator is stopped only after the wait for the window, since the session needs its
        // other end until then.
        sim.signal(SIGINT);
        sim.wait(5000);
    }
#endif
    {
        ChildProcess cli({QUILLMATE_CLI_PATH, "--simulate"});
        cli.readAllLines(kLongestMs);
        const int status = cli.wait(kLongestMs);
        const rusage& usage = cli.usage();
        std::printf("quillmate-cli --simulate (paced, about two minutes): exit %d, peak resident %.1f MB (target < 10 MB)\n",
                    status, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    // The figures are for reading against their targets; none of them changes the exit code.
    return 0;
}
