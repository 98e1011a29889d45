// quillmate-cli: re-programming sessions, headless. The log goes to stdout line by line, a
// progress display to a terminal's stderr; the exit status says how the sessions ended.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/output_files.h"
#include "cli/host_services.h"
#include "cli/port_list_text.h"
#include "cli/port_session.h"
#include "cli/report.h"
#include "images/image_check.h"
#include "images/image_set.h"
#include "link/port_discovery.h"
#include "link/simulated_ports.h"
#include "link/standard_streams.h"
#include "link/system_ports.h"

namespace {

using namespace quillmate;

constexpr int kExitConfirmed = 0;
constexpr int kExitNotConfirmed = 1;
constexpr int kExitUsage = 2;

int listPorts() {
    const auto ports = listSerialPorts();
    if (ports.empty()) {
        std::fprintf(stderr, "no serial ports found\n");
        return 0;
    }
    std::string deviceName;
    const int autoCom = discoverPort(0, *makeSerialDeviceMap(), deviceName);
    std::fputs(cli::formatPortList(ports, autoCom, deviceName).c_str(), stdout);
    return 0;
}

bool succeeded(const cli::PortResult& result, SessionGoal goal) {
    return goal == SessionGoal::identify ? result.record.ending == Ending::identified : result.green;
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
    if (const std::string problem = simulatedPortsProblem(); !problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: %s\n", problem.c_str());
        return kExitUsage;
    }
    if (const std::string problem = verifyBuiltInImages(); !problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: the built-in firmware images are damaged: %s\n", problem.c_str());
        return kExitNotConfirmed;
    }

    cli::QuitRequest pump;
    std::vector<int> selections = options.ports;
    std::unique_ptr<cli::BuiltInReceiver> simulated;
    if (options.simulate) {
        std::string problem;
        simulated = cli::startBuiltInReceiver(problem);
        if (!simulated) {
            std::fprintf(stderr, "quillmate-cli: %s\n", problem.c_str());
            return kExitNotConfirmed;
        }
        selections = {simulated->comNumber()};
    } else if (options.all) {
        for (int com : receiverCandidates(*makeSerialDeviceMap()))  // each device once
            if (std::find(selections.begin(), selections.end(), com) == selections.end()) selections.push_back(com);
        if (selections.empty()) {
            std::fprintf(stderr, "quillmate-cli: --all: no receiver found (see --list-ports)\n");
            return kExitNotConfirmed;
        }
    }
    if (selections.empty()) selections = {0};  // Auto

    const SessionGoal goal = options.identify ? SessionGoal::identify : SessionGoal::reflash;
    const bool several = selections.size() > 1;
    cli::Console console(cli::stderrIsTerminal() ? stderr : nullptr);
    std::vector<cli::PortJob> jobs;
    std::vector<std::unique_ptr<SystemPort>> ports;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        cli::PortJob job;
        job.selectorIndex = selections[i];
        job.slot = i;
        job.version = QUILLMATE_VERSION;
        const std::string name = "COM" + std::to_string(selections[i]);
        if (several) job.prefix = "[" + name + "] ";
        if (!options.tracePath.empty()) job.tracePath = several ? options.tracePath + "." + name : options.tracePath;
        jobs.push_back(job);
        ports.push_back(simulated ? simulated->sessionPort() : makeSystemPort());
    }

    std::vector<std::string> outputs;
    for (const cli::PortJob& job : jobs)
        if (!job.tracePath.empty()) outputs.push_back(job.tracePath);
    if (!options.reportPath.empty()) outputs.push_back(options.reportPath);
    if (const std::string problem = cli::outputFilesProblem(outputs); !problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: %s\n", problem.c_str());
        return kExitUsage;
    }

    // One session per port, each on its own thread with its own context; nothing of the core
    // is shared between them but the read-only images.
    std::vector<cli::PortResult> results(jobs.size());
    if (!several) {
        results[0] = cli::runPortSession(jobs[0], goal, std::move(ports[0]), console, pump);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] { results[i] = cli::runPortSession(jobs[i], goal, std::move(ports[i]), console, pump); });
        for (auto& thread : threads) thread.join();
    }

    bool allSucceeded = true;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const cli::PortResult& result = results[i];
        if (!result.openProblem.empty()) console.note("quillmate-cli: " + jobs[i].prefix + result.openProblem);
        if (result.traceFailed) {
            console.note("quillmate-cli: the trace could not be written whole to " + jobs[i].tracePath);
            allSucceeded = false;
        }
        console.note(jobs[i].prefix + std::string(endingSentence(result.record)));
        allSucceeded = allSucceeded && succeeded(result, goal);
    }
    if (several) {
        console.logLine("", "Summary:");
        for (std::size_t i = 0; i < results.size(); ++i) {
            const cli::PortResult& r = results[i];
            const std::string port = "COM" + std::to_string(jobs[i].selectorIndex);
            console.logLine("", "  " + port + "  " + (succeeded(r, goal) ? "ok" : "FAILED") + "  " +
                                    std::string(r.green ? "green" : endingName(r.record.ending)) +
                                    (r.record.interrupted ? " (stopped by the user)" : ""));
        }
    }
    if (!options.reportPath.empty() &&
        !cli::writeFileWhole(options.reportPath,
                             cli::reportJson({QUILLMATE_VERSION, std::string(imageOriginText()),
                                              options.identify ? "identify" : "re-flash"},
                                             results))) {
        console.note("quillmate-cli: cannot write the report to " + options.reportPath);
        allSucceeded = false;
    }
    if (const int status = cli::QuitRequest::exitStatus(); status != 0) return status;
    return allSucceeded ? kExitConfirmed : kExitNotConfirmed;
}
