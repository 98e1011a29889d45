// What a wait costs on a real pseudo-terminal: processor time while nothing arrives, and how
// soon a reply is taken after its last byte arrives.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "runtime/link_operations.h"
#include "processor_time.h"
#include "link/serial/linux/posix_serial_port.h"
#include "link/discovery/linux/linux_serial_device_map.h"

namespace {

using namespace quillmate;
using Wall = std::chrono::steady_clock;

// Never asks to quit, so no wait measured here is cut short by a user's stop.
struct Quiet final : EventPump {
    QuitLevel pumpEvents() override { return QuitLevel::none; }
};
// Drops what it is given, which keeps the cost of showing a log out of the figures.
struct NoLog final : SessionLog {
    void append(std::string_view) override {}
    void clear() override {}
    void setColour(LogColour) override {}
};
struct NoProgress final : ProgressBar {
    void setPosition(int) override {}
};
struct Auto final : PortSelector {
    std::optional<PortTarget> selected() const override { return PortTarget::automatic(); }
};

// Counts the calling thread alone, not the whole process.
double cpuSeconds() { return bench::processorSeconds(RUSAGE_THREAD); }

}  // namespace

int main() {
    int master = -1, slave = -1;
    char name[64];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    // The port opens this end again by its path; the open master keeps the pseudo-terminal in
    // existence meanwhile.
    close(slave);
    const std::string path = name;
    // Ignores the port number and returns the path, so open(0, ...) below reaches this
    // pseudo-terminal.
    PosixSerialPort port([path](int) { return std::optional<std::string>(path); });
    if (port.open(0, 16384, 16384) != 0) return 1;
    SteadyClock clock;
    Quiet events;
    NoLog log;
    NoProgress progress;
    Auto selector;
    LinuxSerialDeviceMap map;
    SessionContext context({port, clock, events, log, progress, selector, map});
    const std::uint8_t pattern[] = {'B', 'R'};

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Wall::now();
    // Nothing has been written to the master yet, so the wait runs to its 2000 ms limit. 0.002 s
    // of processor time over it would print as 0.100%.
    waitForPattern(context, pattern, 10, 2000);
    const double wall = std::chrono::duration<double>(Wall::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("2 s wait for bytes that never come: CPU %.4f s / wall %.3f s = %.3f%% of one core (target < 1%%)\n",
                cpu, wall, 100.0 * cpu / wall);

    std::vector<double> latencies;
    // Ten bytes beginning with the pattern, to match the length of 10 passed to the wait.
    const std::uint8_t reply[] = {'B', 'R', 0, 0, 0x80, 0, 0, 0, 0x80, 0xFF};
    for (int i = 0; i < 100; ++i) {
        Wall::time_point sentAt;
        std::thread peer([&] {
            // The pause steps from 2000 us to 4603 us (2000 + 137 * 19) and then repeats, so
            // replies land at different moments of the wait.
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + 137 * (i % 20)));
            // Stamped before the write, so the latency includes the write call itself.
            sentAt = Wall::now();
            (void)!write(master, reply, sizeof reply);
        });
        const bool got = waitForPattern(context, pattern, 10, 1000);
        // Taken before the join, so the peer's ending is not counted. The join must still come
        // before sentAt is read, as the peer thread writes it.
        const auto takenAt = Wall::now();
        peer.join();
        // A reply that was not taken adds no figure; the count printed below shows how many did.
        if (got) latencies.push_back(std::chrono::duration<double, std::micro>(takenAt - sentAt).count());
    }
    std::sort(latencies.begin(), latencies.end());
    // Guards the median and back() below, which need at least one element. With 100 replies the
    // median is element 50 of the sorted list.
    if (latencies.empty()) return 1;
    std::printf("reply taken after its last byte arrived: median %.0f us, max %.0f us over %zu replies (target < 1 ms)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());
    close(master);
    return 0;
}
