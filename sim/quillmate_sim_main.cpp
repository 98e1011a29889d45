// quillmate-sim: a simulated receiver on a pseudo-terminal, for the window, the command line
// and anyone trying the tool without hardware. Serves one session after another until Ctrl-C.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "link/standard_streams.h"
#include "sim/pty_receiver.h"
#include "sim/scenarios.h"

namespace {

std::atomic<bool> stopRequested{false};  // set from the signal handler; atomic<bool> is lock-free

// Only sets the flag; serve() sees it between two waits and returns.
void onSignal(int) { stopRequested.store(true); }

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quillmate-sim [--scenario NAME] [--no-pacing] [--list] [--help]\n"
                 "Plays a USB GPS receiver on a pseudo-terminal until Ctrl-C.\n"
                 "  --scenario NAME  which receiver to play (default: success); --list shows them\n"
                 "  --no-pacing      answer at once instead of at the line's rate\n");
}

}  // namespace

int main(int argc, char** argv) {
    quillmate::ensureStandardStreamsOpen();
    std::string scenarioName = "success";
    bool pacing = true;
    // --help and --list answer at once, even with wrong arguments after them. A --scenario without
    // a name falls through to the last branch, as an unknown argument does: usage on stderr and
    // exit code 2.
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
        } else if (arg == "--scenario" && i + 1 < argc) {
            scenarioName = argv[++i];
        } else {
            printUsage(stderr);
            return 2;
        }
    }
    // The name is checked before the terminal opens, so a wrong one leaves no device behind. It
    // returns 2 like other usage errors, while a terminal that cannot be opened returns 1.
    auto config = quillmate::sim::scenarioConfig(scenarioName);
    if (!config) {
        std::fprintf(stderr, "quillmate-sim: no scenario named '%s' (see --list)\n", scenarioName.c_str());
        return 2;
    }
    config->pacing = pacing;
    quillmate::sim::PtyReceiver receiver(*config);
    // From here on the slave's path is known, which the lines printed below need.
    if (!receiver.open()) {
        std::fprintf(stderr, "quillmate-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Before this, Ctrl-C ends the process directly; afterwards it only asks serve() to return.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::string description;
    for (const auto& s : quillmate::sim::scenarios())
        if (s.name == scenarioName) description = s.description;
    const auto com = receiver.comNumber();
    std::printf("quillmate-sim: simulated receiver on %s\n", receiver.slavePath().c_str());
    if (com)
        std::printf("Pick COM%d: in the window, or run: quillmate-cli --port %s\n", *com, receiver.slavePath().c_str());
    else
        std::printf("This pseudo-terminal has no COM number; run: quillmate-cli --port %s\n", receiver.slavePath().c_str());
    std::printf("Scenario: %s (%s)%s\n", scenarioName.c_str(), description.c_str(), pacing ? "" : ", no pacing");
    std::printf("Ctrl-C ends it.\n");
    // Flushed because output to a pipe is buffered, and a program waiting to read the path would
    // otherwise get nothing while serve() runs.
    std::fflush(stdout);
    // Returns on a stop or when the receiver unplugs itself, and both count as a normal end. No
    // delay after a close was set, so a host closing its port does not end the play by itself and
    // the next session can follow.
    receiver.serve(stopRequested);
    return 0;
}
