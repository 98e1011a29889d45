// quillmate-cli: re-programming sessions, headless. The log goes to stdout line by line, a
// progress display to a terminal's stderr; the exit status says how the sessions ended.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/port_list.h"
#include "cli/port_session.h"
#include "cli/report.h"
#include "images/image_check.h"
#include "images/image_set.h"
#include "link/port_discovery.h"
#include "link/simulated_ports.h"
#include "link/standard_streams.h"
#include "sim/pty_receiver.h"
#include "sim/scenarios.h"

namespace {

using namespace quillmate;

constexpr int kExitConfirmed = 0;
constexpr int kExitNotConfirmed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBySignal = 128;  // plus the signal's number, as a shell reports it

// The built-in simulated receiver on a pseudo-terminal, played by a thread of its own that
// never takes the quit signals (they must wake the session's waits).
class BuiltInReceiver {
public:
    bool start() {
        if (!receiver_.open()) return false;
        sigset_t quitSignals, previous;
        sigemptyset(&quitSignals);
        for (int number : cli::SignalPump::kQuitSignals) sigaddset(&quitSignals, number);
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
    sim::PtyReceiver receiver_{*sim::scenarioConfig("success")};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

int listPorts() {
    const auto ports = cli::listPorts();
    if (ports.empty()) {
        std::fprintf(stderr, "no serial ports found\n");
        return 0;
    }
    LinuxSerialDeviceMap map;
    std::string deviceName;
    const int autoCom = discoverPort(0, map, deviceName);
    std::fputs(cli::formatPortList(ports, autoCom, deviceName).c_str(), stdout);
    return 0;
}

bool succeeded(const cli::PortResult& result, SessionGoal goal) {
    return goal == SessionGoal::identify ? result.record.ending == SessionContext::Ending::identified : result.green;
}

}  // namespace

int main(int argc, char** argv) {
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
    if (options.listPorts) return listPorts();
    if (const std::string problem = verifyBuiltInImages(); !problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: the built-in firmware images are damaged: %s\n", problem.c_str());
        return kExitNotConfirmed;
    }

    cli::SignalPump pump;
    std::vector<int> selections = options.ports;
    std::optional<BuiltInReceiver> simulated;
    if (options.simulate) {
        simulated.emplace();
        if (!simulated->start() || !simulated->comNumber()) {
            std::fprintf(stderr, "quillmate-cli: cannot start the simulated receiver on a pseudo-terminal\n");
            return kExitNotConfirmed;
        }
        selections = {*simulated->comNumber()};
    } else if (options.all) {
        LinuxSerialDeviceMap map;
        selections = receiverCandidates(map);
        if (selections.empty()) {
            std::fprintf(stderr, "quillmate-cli: --all: no receiver found (see --list-ports)\n");
            return kExitNotConfirmed;
        }
    }
    if (selections.empty()) selections = {0};  // Auto

    // The built-in receiver is played by this program itself, so it is recognised by its path.
    const PosixSerialPort::SimulatedReceiverCheck isSimulated = [&simulated](const std::string& devicePath) {
        return (simulated && devicePath == simulated->devicePath()) || leadsToSimulatedReceiver(devicePath);
    };
    const SessionGoal goal = options.identify ? SessionGoal::identify : SessionGoal::reflash;
    const bool several = selections.size() > 1;
    cli::Console console(isatty(STDERR_FILENO) ? stderr : nullptr);
    std::vector<cli::PortJob> jobs;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        cli::PortJob job;
        job.selectorIndex = selections[i];
        job.slot = i;
        const std::string name = "COM" + std::to_string(selections[i]);
        if (several) job.prefix = "[" + name + "] ";
        if (!options.tracePath.empty()) job.tracePath = several ? options.tracePath + "." + name : options.tracePath;
        jobs.push_back(job);
    }

    // One session per port, each on its own thread with its own context; nothing of the core
    // is shared between them but the read-only images.
    std::vector<cli::PortResult> results(jobs.size());
    if (!several) {
        results[0] = cli::runPortSession(jobs[0], goal, isSimulated, console, pump);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] { results[i] = cli::runPortSession(jobs[i], goal, isSimulated, console, pump); });
        for (auto& thread : threads) thread.join();
    }

    bool allSucceeded = true;
    for (const cli::PortResult& result : results) {
        const std::string prefix = several ? "[COM" + std::to_string(result.com) + "] " : "";
        if (!result.openProblem.empty()) console.note("quillmate-cli: " + prefix + result.openProblem);
        console.note(prefix + std::string(endingSentence(result.record)));
        allSucceeded = allSucceeded && succeeded(result, goal);
    }
    if (several) {
        console.logLine("", "Summary:");
        for (std::size_t i = 0; i < results.size(); ++i) {
            const cli::PortResult& r = results[i];
            const std::string port = "COM" + std::to_string(jobs[i].selectorIndex);
            console.logLine("", "  " + port + "  " + (succeeded(r, goal) ? "ok" : "FAILED") + "  " +
                                    (r.green ? "green" : (r.lines.empty() ? "" : r.lines.back())));
        }
    }
    if (!options.reportPath.empty()) {
        std::ofstream report(options.reportPath, std::ios::trunc);
        report << cli::reportJson({QUILLMATE_VERSION, std::string(imageOriginText()),
                                   options.identify ? "identify" : "re-flash"},
                                  results);
        if (!report) console.note("quillmate-cli: cannot write the report to " + options.reportPath);
    }
    if (const int signal = cli::SignalPump::quitSignal(); signal != 0) return kExitBySignal + signal;
    return allSucceeded ? kExitConfirmed : kExitNotConfirmed;
}
