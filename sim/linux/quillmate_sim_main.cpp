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

#include "link/discovery/com_port_table.h"
#include "frontend/user_text.h"
#include "link/discovery/echoed_value.h"
#include "os/standard_streams.h"
#include "sim/linux/pty_receiver.h"
#include "sim/linux/usbip_server.h"
#include "sim/scenarios.h"

namespace {

std::atomic<bool> stopRequested{false};  // set from the signal handler; atomic<bool> is lock-free

// Does nothing but raise the flag, since printing or locking is not allowed in a signal handler.
// The serving loops and the arrival waits see it at their next look.
void onSignal(int) { stopRequested.store(true); }

constexpr int kMostReceivers = 64;

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quillmate-sim [--scenario NAME[,NAME...]] [--count N [--arrive-every S]] [--leave-after S]\n"
                 "                     [--usbip PORT [--usb KIND[,KIND...]]] [--no-pacing] [--list] [--help]\n"
                 "Plays USB GPS receivers on pseudo-terminals until Ctrl-C.\n"
                 "  --scenario NAME  which receiver to play (default: success); --list shows them.\n"
                 "                   With --count, one name per receiver separated by commas (the\n"
                 "                   last one plays the rest)\n"
                 "  --count N        play N receivers, each on its own pseudo-terminal (1 to %d)\n"
                 "  --arrive-every S with --count, each receiver's pseudo-terminal appears S seconds\n"
                 "                   after the previous one, as receivers plugged in one by one\n"
                 "  --leave-after S  a receiver unplugs itself S seconds after the program that\n"
                 "                   used it closed its port (unless it opens it again first)\n"
                 "  --usbip PORT     serve the receivers as USB devices over USB/IP on 127.0.0.1:PORT\n"
                 "                   instead of on pseudo-terminals (Linux attaches them with\n"
                 "                   usbip attach, and drives them with its own USB serial drivers)\n"
                 "  --usb KIND       with --usbip, acm (a CDC-ACM function, the USBSER family) or\n"
                 "                   ftdi (an FT232R converter, the VCP family); one per receiver\n"
                 "                   separated by commas, the last one for the rest (default: acm)\n"
                 "  --no-pacing      answer at once instead of at the line's rate\n"
                 "  --list           list the scenarios, each with what it plays\n"
                 "  --help           show this text\n",
                 kMostReceivers);
}

// Hands back exit status 2, so a caller can write return usageError(...). Failures to listen or to
// open a pseudo-terminal end main with 1 instead.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "quillmate-sim: %s (see quillmate-sim --help)\n", quillmate::withEchoesCut(problem).c_str());
    return 2;
}

// Keeps empty pieces and returns at least one element, which nameFor() depends on: "a,,b" gives
// "a", "", "b", and "a," gives "a", "". The loop runs while from <= size, so a trailing comma
// (from == size) still yields its last, empty piece, and an empty list yields one empty name.
std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= list.size()) {
        // Without a further comma find returns npos; cut to the list's size, it makes the rest of
        // the text the last piece and moves from past the end.
        const std::size_t comma = std::min(list.find(',', from), list.size());
        names.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return names;
}

// Receivers past the end of the list share its last entry: with two names, k = 3 becomes min(3, 1)
// = 1, the second name. The list must not be empty, because size() - 1 would wrap round. The
// result refers into names and lives no longer than it.
const std::string& nameFor(const std::vector<std::string>& names, int k) {
    return names[std::min<std::size_t>(static_cast<std::size_t>(k), names.size() - 1)];
}

// Empty for an unknown scenario; the callers ask only about names that scenarioConfig() has
// already accepted.
std::string describe(const std::string& scenario) {
    for (const auto& s : quillmate::sim::scenarios())
        if (s.name == scenario) return std::string(s.description);
    return {};
}

// The zeroed action carries no SA_RESTART, so a waiting call that a signal interrupts returns
// early and its loop can look at stopRequested. It is called only after the arguments have been
// accepted; until then Ctrl-C ends the program in the default way.
void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The receivers as USB devices over USB/IP, until Ctrl-C.
int serveUsbip(const std::vector<std::string>& names, const std::vector<std::string>& kinds, int count, bool pacing, int port) {
    using quillmate::sim::usbip::UsbFamily;
    if (kinds.size() > static_cast<std::size_t>(count))
        return usageError(std::to_string(kinds.size()) + " USB kinds for " + std::to_string(count) + " receivers: name one per receiver at most");
    std::vector<quillmate::sim::UsbipServer::Device> devices;
    // Kinds and scenarios are all checked before the server exists, so a mistake in the last one
    // ends the run before a port is taken.
    for (int k = 0; k < count; ++k) {
        const std::string& kind = nameFor(kinds, k);
        if (kind != "acm" && kind != "ftdi") return usageError("--usb " + quillmate::echoed(kind) + ": acm or ftdi");
        auto config = quillmate::sim::scenarioConfig(nameFor(names, k));
        if (!config) return usageError("no scenario named '" + quillmate::echoed(nameFor(names, k)) + "' (see --list)");
        config->pacing = pacing;
        devices.push_back({kind == "acm" ? UsbFamily::acm : UsbFamily::ftdi, *config});
    }
    // The server calls the lambda below from its connection threads, so each line is printed under
    // this lock. Declared before the server, it also outlives it.
    std::mutex printing;
    quillmate::sim::UsbipServer server(devices, [&](const std::string& line) {
        const std::lock_guard guard(printing);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    std::string problem;
    // Listening comes before the announcement: the attach commands are printed only once the port
    // is held.
    if (!server.listen(static_cast<std::uint16_t>(port), problem)) {
        std::fprintf(stderr, "quillmate-sim: %s\n", problem.c_str());
        return 1;
    }
    installStopHandlers();
    {
        // The enclosing block ends this lock before serve(). Held any longer, it would block every
        // connection thread at its first message while serve() waits to join them.
        const std::lock_guard guard(printing);
        std::printf("quillmate-sim: USB/IP on 127.0.0.1:%u\n", server.port());
        // 3240 is the port the usbip tool uses by default, so only another port has to be spelled
        // out in the printed command.
        const std::string portOption = server.port() == 3240 ? "" : " --tcp-port " + std::to_string(server.port());
        const auto ids = server.busIds();
        for (int k = 0; k < count; ++k) {
            const std::string& id = ids[static_cast<std::size_t>(k)];
            std::printf("  device %s: %s, scenario %s (%s)%s\n", id.c_str(),
                        nameFor(kinds, k) == "acm" ? "CDC-ACM (ttyACM, USBSER)" : "FT232R (ttyUSB, VCP)", nameFor(names, k).c_str(),
                        describe(nameFor(names, k)).c_str(), pacing ? "" : ", no pacing");
            std::printf("    attach: usbip%s attach -r 127.0.0.1 -b %s\n", portOption.c_str(), id.c_str());
        }
        std::printf("Ctrl-C ends it.\n");
        std::fflush(stdout);
    }
    server.serve(stopRequested);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything opens a descriptor. The system hands out the lowest free number, so
    // with standard output closed a pseudo-terminal could become descriptor 1 and receive the
    // printed text.
    quillmate::ensureStandardStreamsOpen();
    std::string scenarioList = "success";
    bool pacing = true;
    int count = 1;
    int arriveEverySeconds = 0;
    // 0 is a valid delay (leave as soon as the port is closed), so "not given" needs a negative
    // value.
    int leaveAfterSeconds = -1;  // never
    int usbipPort = 0;           // 0: on pseudo-terminals
    std::string kindList;
    // Arguments take effect from left to right: --help and --list end the program where they
    // stand, an error before them is reported first, and of a repeated option the last value
    // counts.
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
        } else if (arg == "--usb") {
            if (i + 1 >= argc) return usageError("--usb needs a kind: acm or ftdi");
            kindList = argv[++i];
        } else if (arg == "--count" || arg == "--arrive-every" || arg == "--leave-after" || arg == "--usbip") {
            // Whole numbers in a range: receivers, or seconds.
            const bool receiversCount = arg == "--count", tcpPort = arg == "--usbip";
            // The ranges are 1 to kMostReceivers for --count, 1 to 65535 for --usbip, 1 to 3600
            // for --arrive-every and 0 to 3600 for --leave-after.
            const long least = arg == "--leave-after" ? 0 : 1, most = receiversCount ? kMostReceivers : tcpPort ? 65535 : 3600;
            const std::string what = receiversCount ? "a number" : tcpPort ? "a TCP port" : "a number of seconds";
            if (i + 1 >= argc) return usageError(std::string(arg) + " needs " + what);
            const std::string value = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The empty text needs its own test: strtol makes it 0 with *end at the terminator,
            // which --leave-after would accept. "5x" stops at the x and is refused; a number too
            // big for long comes back as LONG_MAX or LONG_MIN, outside every range.
            if (value.empty() || *end != '\0' || n < least || n > most)
                return usageError(std::string(arg) + " " + quillmate::echoed(value) + ": " + what + " from " + std::to_string(least) + " to " +
                                  std::to_string(most));
            (receiversCount ? count : tcpPort ? usbipPort : arg == "--arrive-every" ? arriveEverySeconds : leaveAfterSeconds) =
                static_cast<int>(n);
        } else {
            return usageError("unknown argument: " + quillmate::echoed(arg));
        }
    }
    // Checks that involve several options wait until the loop is done, so --count may come after
    // --scenario and --usb before --usbip.
    const std::vector<std::string> names = splitNames(scenarioList);
    // Every name is checked and plays a receiver: more names than receivers is a mistake.
    if (names.size() > static_cast<std::size_t>(count))
        return usageError(std::to_string(names.size()) + " scenarios for " + std::to_string(count) +
                          " receivers: name one per receiver at most (--count N)");
    if (!kindList.empty() && usbipPort == 0) return usageError("--usb goes with --usbip");
    // One receiver arrives at once: pacing arrivals needs more of them (over USB/IP, see below).
    if (arriveEverySeconds > 0 && count < 2 && usbipPort == 0)
        return usageError("--arrive-every paces the receivers after the first: give it with --count N, N of 2 or more");
    if (usbipPort != 0) {
        if (arriveEverySeconds > 0 || leaveAfterSeconds >= 0)
            return usageError("--arrive-every and --leave-after play pseudo-terminals: with --usbip, attach and detach instead");
        return serveUsbip(names, splitNames(kindList.empty() ? "acm" : kindList), count, pacing, usbipPort);
    }
    // Filled completely before the first thread starts and not resized afterwards, so each thread
    // can reach its own element without a lock.
    std::vector<std::unique_ptr<quillmate::sim::PtyReceiver>> receivers;
    for (int k = 0; k < count; ++k) {
        const std::string& name = nameFor(names, k);
        auto config = quillmate::sim::scenarioConfig(name);
        if (!config) return usageError("no scenario named '" + quillmate::echoed(name) + "' (see --list)");
        config->pacing = pacing;
        receivers.push_back(std::make_unique<quillmate::sim::PtyReceiver>(*config));
        // Has to be set before open(), which starts watching the host's closes only when a delay
        // is already there.
        if (leaveAfterSeconds >= 0) receivers.back()->leaveAfterClose(quillmate::sim::ms(leaveAfterSeconds * 1000LL));
    }
    installStopHandlers();

    // Each receiver appears (its pseudo-terminal opens) at its time, is announced, then played.
    std::mutex printing;
    // One lock covers all the lines of a receiver, so those of two receivers arriving together, or
    // an unplug message, cannot mix. It needs slavePath(), so the receiver must be open by then.
    const auto announce = [&](int k) {
        const auto& receiver = *receivers[static_cast<std::size_t>(k)];
        const std::string& name = nameFor(names, k);
        const std::string description = describe(name);
        const std::lock_guard guard(printing);
        std::printf("quillmate-sim: simulated receiver on %s\n", receiver.slavePath().c_str());
        if (const auto com = receiver.comNumber())
            std::printf("  pick COM%d in the window, or run: quillmate-cli --port %s\n", *com, receiver.slavePath().c_str());
        else  // past the COM table: the port is named by its path
            std::printf("  type %s into the window's port selector, or run: quillmate-cli --port %s\n",
                        receiver.slavePath().c_str(), receiver.slavePath().c_str());
        std::printf("  scenario: %s (%s)%s\n", name.c_str(), description.c_str(), pacing ? "" : ", no pacing");
        std::fflush(stdout);
    };
    // A failure ends the program when the receiver belongs to the first group; for one that
    // arrives later it ends only that receiver's thread.
    const auto opened = [&](int k) {
        if (receivers[static_cast<std::size_t>(k)]->open()) return true;
        std::fprintf(stderr, "quillmate-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    };
    // With --count 4 and an arrival interval, 3 come later and only receiver 0 opens now. Without
    // an interval it is 0, and all of them open here.
    const int arrivingLater = arriveEverySeconds > 0 ? count - 1 : 0;
    // All are opened before any is announced: if the third fails, no path has been printed for
    // receivers that are about to vanish with the program.
    for (int k = 0; k < count - arrivingLater; ++k)
        if (!opened(k)) return 1;
    for (int k = 0; k < count - arrivingLater; ++k) announce(k);
    std::printf("Ctrl-C ends it.\n");
    std::fflush(stdout);
    std::vector<std::thread> players;
    // Each thread needs its own copy of k, which the loop goes on changing. The other captures are
    // references to main's locals and stay valid because main joins every thread before it
    // returns.
    for (int k = 0; k < count; ++k)
        players.emplace_back([&, k] {
            if (k >= count - arrivingLater) {
                // Counted from the start of this thread, not from the previous arrival: with an
                // interval of 5 s, receiver 2 is due after 10 s.
                const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(k * arriveEverySeconds);
                // Sleeps in slices of 100 ms so that Ctrl-C does not have to wait out a long
                // interval.
                while (!stopRequested.load() && std::chrono::steady_clock::now() < due)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The stop is looked at again because it also ends the wait above; a receiver not
                // yet due then must not appear.
                if (stopRequested.load() || !opened(k)) return;
                announce(k);
            }
            auto& receiver = *receivers[static_cast<std::size_t>(k)];
            // serve() returns true only for an unplugged receiver, so a stop by Ctrl-C prints
            // nothing here.
            if (receiver.serve(stopRequested)) {
                const std::lock_guard guard(printing);
                std::printf("quillmate-sim: the receiver on %s was unplugged\n", receiver.slavePath().c_str());
                std::fflush(stdout);
            }
        });
    // The program also ends without Ctrl-C once every receiver has left.
    for (auto& player : players) player.join();
    return 0;
}
