// quillmate-cli: one re-programming session, headless. The log goes to stdout line by line,
// a progress bar to a terminal's stderr; the exit status says how the session ended.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/cli_options.h"
#include "cli/open_failure_hint.h"
#include "cli/terminal_front_end.h"
#include "images/image_check.h"
#include "images/image_set.h"
#include "link/posix_serial_port.h"
#include "link/simulated_ports.h"
#include "link/standard_streams.h"
#include "session/session.h"
#include "sim/pty_receiver.h"
#include "sim/scenarios.h"

namespace {

constexpr int kExitConfirmed = 0;
constexpr int kExitNotConfirmed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBySignal = 128;  // plus the signal's number, as a shell reports it

struct CommandLineSelector final : quillmate::PortSelector {
    int index = 0;
    int selectedIndex() const override { return index; }
};

// The built-in simulated receiver on a pseudo-terminal, played by a thread of its own that
// never takes the quit signals (they must wake the session's waits).
class BuiltInReceiver {
public:
    bool start() {
        if (!receiver_.open()) return false;
        sigset_t quitSignals, previous;
        sigemptyset(&quitSignals);
        for (int number : quillmate::cli::SignalPump::kQuitSignals) sigaddset(&quitSignals, number);
        pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
        thread_ = std::thread([this] { receiver_.serve(stop_); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return true;
    }
    std::optional<int> comNumber() const { return receiver_.comNumber(); }
    const std::string& devicePath() const { return receiver_.slavePath(); }
    ~BuiltInReceiver() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    quillmate::sim::PtyReceiver receiver_{*quillmate::sim::scenarioConfig("success")};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmate;
    ensureStandardStreamsOpen();
    const auto parsed = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "quillmate-cli: %s\n%s", parsed.error.c_str(), cli::usageText().c_str());
        return kExitUsage;
    }
    const cli::CliOptions& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(cli::usageText().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("quillmate-cli %s\nFirmware images: %s\n", QUILLMATE_VERSION, std::string(imageOriginText()).c_str());
        return 0;
    }
    if (const std::string problem = verifyBuiltInImages(); !problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: the built-in firmware images are damaged: %s\n", problem.c_str());
        return kExitNotConfirmed;
    }

    cli::SignalPump pump;
    CommandLineSelector selector;
    selector.index = options.selectorIndex;
    std::optional<BuiltInReceiver> simulated;
    if (options.simulate) {
        simulated.emplace();
        if (!simulated->start() || !simulated->comNumber()) {
            std::fprintf(stderr, "quillmate-cli: cannot start the simulated receiver on a pseudo-terminal\n");
            return kExitNotConfirmed;
        }
        selector.index = *simulated->comNumber();
    }

    // The built-in receiver is played by this program itself, so it is recognised by its path.
    PosixSerialPort port({}, [&simulated](const std::string& devicePath) {
        return (simulated && devicePath == simulated->devicePath()) || leadsToSimulatedReceiver(devicePath);
    });
    SteadyClock clock;
    cli::TerminalProgress progress(isatty(STDERR_FILENO) ? stderr : nullptr);
    cli::StdoutLog log(progress);
    LinuxSerialDeviceMap deviceMap;
    SessionContext context({port, clock, pump, log, progress, selector, deviceMap});
    runSession(context);
    progress.hide();

    if (const std::string hint = cli::openFailureHint(port.devicePath(), port.lastOpenError()); !hint.empty())
        std::fprintf(stderr, "quillmate-cli: %s\n", hint.c_str());
    if (const int signal = cli::SignalPump::quitSignal(); signal != 0) return kExitBySignal + signal;
    return log.colour() == LogColour::green ? kExitConfirmed : kExitNotConfirmed;
}
