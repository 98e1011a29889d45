// quillmate-sim: simulated receivers on pseudo-terminals, for the window, the command line
// and anyone trying the tool without hardware. Serves one session after another until Ctrl-C.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/com_port_table.h"
#include "link/standard_streams.h"
#include "sim/posix/pty_receiver.h"
#include "sim/scenarios.h"

namespace {

// The one piece of state the signal handler shares with the players. Once set it is not cleared:
// waiting players poll it, running ones get it through serve(), and main returns when they have
// all ended.
std::atomic<bool> stopRequested{false};  // set from the signal handler; atomic<bool> is lock-free

void onSignal(int) { stopRequested.store(true); }

// The limit the --count check applies and the usage text prints, so the two agree.
constexpr int kMostReceivers = 64;

// The caller picks the stream: --help prints to stdout, a usage error to stderr.
void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quillmate-sim [--scenario NAME[,NAME...]] [--count N [--arrive-every S]] [--no-pacing]\n"
                 "                     [--list] [--help]\n"
                 "Plays USB GPS receivers on pseudo-terminals until Ctrl-C.\n"
                 "  --scenario NAME  which receiver to play (default: success); --list shows them.\n"
                 "                   With --count, one name per receiver separated by commas (the\n"
                 "                   last one plays the rest)\n"
                 "  --count N        play N receivers, each on its own pseudo-terminal (1 to %d)\n"
                 "  --arrive-every S with --count, each receiver's pseudo-terminal appears S seconds\n"
                 "                   after the previous one, as receivers plugged in one by one\n"
                 "  --no-pacing      answer at once instead of at the line's rate\n",
                 kMostReceivers);
}

// Returns the exit status, so that main can report and leave in one statement: 2 for bad
// arguments, against 1 when a pseudo-terminal does not open at startup.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "quillmate-sim: %s\n", problem.c_str());
    printUsage(stderr);
    return 2;
}

// Keeps empty names and returns at least one entry, which the size() - 1 in main relies on. "a,b"
// gives "a" and "b"; "a," gives "a" and ""; an empty list gives one "".
std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= list.size()) {
        // Without another comma find() gives npos, and min turns that into the end of the list.
        // The last name then leaves from at size() + 1, which ends the loop.
        const std::size_t comma = std::min(list.find(',', from), list.size());
        names.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    std::string scenarioList = "success";
    bool pacing = true;
    int count = 1;
    int arriveEverySeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--list") {
            for (const auto& s : quillmate::sim::scenarios())
                std::printf("%-22s %s\n", std::string(s.name).c_str(), std::string(s.description).c_str());
            return 0;
        } else if (arg == "--no-pacing") {
            pacing = false;
        } else if (arg == "--scenario") {
            if (i + 1 >= argc) return usageError("--scenario needs a name (see --list)");
            scenarioList = argv[++i];
        } else if (arg == "--count") {
            if (i + 1 >= argc) return usageError("--count needs a number");
            const std::string value = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // "4x" stops the parse at "x" and is refused. A number too large for long comes back
            // as LONG_MAX and fails the range check, so the cast to int below loses nothing.
            if (value.empty() || *end != '\0' || n < 1 || n > kMostReceivers)
                return usageError("--count " + value + ": a number from 1 to " + std::to_string(kMostReceivers));
            count = static_cast<int>(n);
        } else if (arg == "--arrive-every") {
            if (i + 1 >= argc) return usageError("--arrive-every needs a number of seconds");
            const std::string value = argv[++i];
            char* end = nullptr;
            const long s = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || s < 1 || s > 3600)
                return usageError("--arrive-every " + value + ": a number of seconds from 1 to 3600");
            arriveEverySeconds = static_cast<int>(s);
        } else {
            return usageError("unknown argument: " + std::string(arg));
        }
    }
    // Names are split and checked only after all arguments are read, so --scenario and --count may
    // come in either order.
    const std::vector<std::string> names = splitNames(scenarioList);
    // Every name is checked and plays a receiver: more names than receivers is a mistake.
    if (names.size() > static_cast<std::size_t>(count))
        return usageError(std::to_string(names.size()) + " scenarios for " + std::to_string(count) +
                          " receivers: name one per receiver at most (--count N)");
    std::vector<std::unique_ptr<quillmate::sim::PtyReceiver>> receivers;
    for (int k = 0; k < count; ++k) {
        // Past the end of the list the last name repeats: "a,b" with --count 4 plays a, b, b, b.
        const std::string& name = names[std::min<std::size_t>(static_cast<std::size_t>(k), names.size() - 1)];
        auto config = quillmate::sim::scenarioConfig(name);
        if (!config) return usageError("no scenario named '" + name + "' (see --list)");
        config->pacing = pacing;
        // The list is complete before a thread starts and does not change afterwards, so players
        // index it without a lock.
        receivers.push_back(std::make_unique<quillmate::sim::PtyReceiver>(*config));
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Each receiver appears (its pseudo-terminal opens) at its time, is announced, then played.
    std::mutex printing;
    // Runs on main's thread and on those of late receivers; the lock keeps the lines of one
    // announcement together.
    const auto announce = [&](int k) {
        const auto& receiver = *receivers[static_cast<std::size_t>(k)];
        const std::string& name = names[std::min<std::size_t>(static_cast<std::size_t>(k), names.size() - 1)];
        std::string description;
        for (const auto& s : quillmate::sim::scenarios())
            if (s.name == name) description = s.description;
        const std::lock_guard guard(printing);
        std::printf("quillmate-sim: simulated receiver on %s\n", receiver.slavePath().c_str());
        if (const auto com = receiver.comNumber())
            std::printf("  pick COM%d in the window, or run: quillmate-cli --port %s\n", *com, receiver.slavePath().c_str());
        else
            std::printf("  %s\n", quillmate::whyNoComNumber(receiver.slavePath()).c_str());
        std::printf("  scenario: %s (%s)%s\n", name.c_str(), description.c_str(), pacing ? "" : ", no pacing");
        // Output to a pipe or file is buffered, so without the flush a reader could wait long for
        // the path.
        std::fflush(stdout);
    };
    const auto opened = [&](int k) {
        if (receivers[static_cast<std::size_t>(k)]->open()) return true;
        std::fprintf(stderr, "quillmate-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    };
    // With --count 5 --arrive-every 10, four arrive later and only receiver 0 opens now. Without
    // an interval all of them open now.
    const int arrivingLater = arriveEverySeconds > 0 ? count - 1 : 0;
    // All immediate receivers open before one is announced or a thread exists, so a failure can
    // simply return.
    for (int k = 0; k < count - arrivingLater; ++k)
        if (!opened(k)) return 1;
    for (int k = 0; k < count - arrivingLater; ++k) announce(k);
    std::printf("Ctrl-C ends it.\n");
    std::fflush(stdout);
    std::vector<std::thread> players;
    // k is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which main joins.
    for (int k = 0; k < count; ++k)
        players.emplace_back([&, k] {
            if (k >= count - arrivingLater) {
                // Due times count from the start of the thread: every 10 seconds puts receiver 1
                // at 10 s and receiver 3 at 30 s.
                const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(k * arriveEverySeconds);
                // Sleeps in short steps so that Ctrl-C is noticed within about 100 ms, not after
                // the whole wait.
                while (!stopRequested.load() && std::chrono::steady_clock::now() < due)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // A late receiver that cannot open ends only its own player; the others go on.
                if (stopRequested.load() || !opened(k)) return;
                announce(k);
            }
            receivers[static_cast<std::size_t>(k)]->serve(stopRequested);
        });
    // Destroying a thread that is still joinable would terminate the program.
    for (auto& player : players) player.join();
    return 0;
}
