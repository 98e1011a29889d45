// quillmate-cli: re-programming sessions, headless. The log goes to stdout line by line, a
// progress display to a terminal's stderr; the exit status says how the sessions ended.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/host_services.h"
#include "cli/neighbours_check.h"
#include "cli/network_opens_first.h"
#include "cli/open_reporting_port.h"
#include "cli/port_list_text.h"
#include "cli/port_session.h"
#include "cli/receivers_present.h"
#include "cli/report.h"
#include "cli/watch.h"
#include "images/image_set.h"
#include "link/discovery/port_discovery.h"
#include "link/targets/port_for_target.h"
#include "frontend/output_files.h"
#include "frontend/program_start.h"
#include "os/standard_streams.h"
#include "link/serial/system_ports.h"
#include "frontend/user_text.h"
#include "runtime/shared_write_hold.h"

namespace {

using namespace quillmate;

// At the end of a run the first two apply only when no quit was asked for; a quit brings its own
// status.
constexpr int kExitConfirmed = 0;
constexpr int kExitNotConfirmed = 1;
// Returned for bad arguments, a bad simulated-ports setting or refused output files, in each case
// before a session has run.
constexpr int kExitUsage = 2;

// A port's name as part of a file name: rfc2217://10.0.0.5:3377 gives rfc2217_10.0.0.5_3377.
std::string fileNamePart(const std::string& portName) {
    std::string part;
    for (const char c : portName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        // A run of other characters leaves one underscore: in the example above the colon of ://
        // adds it, and the two slashes add nothing because part already ends in one.
        if (plain) part += c;
        else if (part.empty() || part.back() != '_') part += '_';
    }
    return part;
}

int listPorts() {
    const auto ports = listSerialPorts();
    if (ports.empty()) {
        // An empty list is not a failure: stdout stays empty and the status is still 0.
        std::fprintf(stderr, "no serial ports found\n");
        return 0;
    }
    std::string deviceName;
    // Gives both the COM number to mark in the listing and, through deviceName, the name it was
    // found under; formatPortList takes a number below 1 as nothing found.
    const int autoCom = findReceiver(*makeSerialDeviceMap(), deviceName);
    std::fputs(cli::formatPortList(ports, autoCom, deviceName).c_str(), stdout);
    return 0;
}

// Output files that may not be written are a usage error, said on stderr.
bool outputFilesAccepted(const std::vector<OutputFile>& files) {
    const std::string problem = outputFilesProblem(files);
    if (!problem.empty()) std::fprintf(stderr, "quillmate-cli: %s\n", withEchoesCut(problem).c_str());
    return problem.empty();
}

// The last line when every session reached its goal but a file the user asked for was not
// written: the closing sentences just above end green, the exit status does not, and this
// line says why.
std::string filesFailedSentence(SessionGoal goal, bool several, bool traceFailed, bool reportFailed) {
    const std::string done = goal == SessionGoal::identify ? (several ? "every module was identified" : "the module was identified")
                                                           : (several ? "every re-flash was confirmed" : "the re-flash was confirmed");
    const std::string files = traceFailed && reportFailed ? "the trace and the report were" : traceFailed ? "the trace was" : "the report was";
    return "Exit status 1: " + done + ", but " + files + " not written whole (see above).";
}

}  // namespace

int main(int argc, char** argv) {
    ensureStandardStreamsOpen();
    const cli::ConsoleSpeaksUtf8 utf8;
    const auto parsed = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        // The one line that matters; the whole usage is for --help.
        const std::string error = withEchoesCut(parsed.error);
        const bool pointsToHelp = error.find("(see --help)") != std::string::npos;
        std::fprintf(stderr, "quillmate-cli: %s%s\n", error.c_str(), pointsToHelp ? "" : " (see quillmate-cli --help)");
        return kExitUsage;
    }
    const cli::CliOptions& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(cli::usageText().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::fputs(versionText("quillmate-cli", QUILLMATE_VERSION).c_str(), stdout);
        return 0;
    }
    if (options.listPorts) return listPorts();
    if (options.check) return cli::runCheck(options.ports);
    if (options.udevRule) return cli::printUdevRule(options.ports);
    if (const StartProblem start = startProblem(); !start.problem.empty()) {
        std::fprintf(stderr, "quillmate-cli: %s\n", start.problem.c_str());
        return start.exitStatus;
    }

    cli::QuitRequest pump;
    // One hold for all the program's sessions: the computer stays awake while any one writes.
    const std::unique_ptr<WriteHold> systemHold = cli::makeWriteHold();
    SharedWriteHold writeHold(*systemHold);
    if (options.watch) {
        // Each session's trace is FILE.COMn.k beside FILE: FILE itself shows whether they can be.
        std::vector<OutputFile> outputs;
        if (!options.tracePath.empty()) outputs.push_back({options.tracePath});
        if (!options.reportPath.empty()) outputs.push_back({options.reportPath});  // appended to, a line a session
        if (!outputFilesAccepted(outputs)) return kExitUsage;
        cli::Console console(cli::stderrIsTerminal() ? stderr : nullptr);
        return cli::runWatch(options, options.identify ? SessionGoal::identify : SessionGoal::reflash, console, pump, writeHold);
    }
    std::vector<PortTarget> targets = options.ports;
    std::unique_ptr<cli::BuiltInReceiver> simulated;
    if (options.simulate) {
        std::string problem;
        simulated = cli::startBuiltInReceiver(problem);
        if (!simulated) {
            std::fprintf(stderr, "quillmate-cli: %s\n", problem.c_str());
            return kExitNotConfirmed;
        }
        targets = {simulated->target()};
    } else if (options.all) {
        SimulatedReceiverScan simulatedReceivers;
        for (int com : cli::receiversPresent(*makeSerialDeviceMap(), simulatedReceivers))  // each device once
            if (std::find(targets.begin(), targets.end(), PortTarget::comPort(com)) == targets.end())
                targets.push_back(PortTarget::comPort(com));
        if (targets.empty()) {
            std::fprintf(stderr, "quillmate-cli: --all: no receiver found (see --list-ports)\n");
            return kExitNotConfirmed;
        }
    }

    const SessionGoal goal = options.identify ? SessionGoal::identify : SessionGoal::reflash;
    if (targets.empty()) targets = {PortTarget::automatic()};
    const bool several = targets.size() > 1;
    cli::Console console(cli::stderrIsTerminal() ? stderr : nullptr);
    std::vector<cli::PortJob> jobs;
    std::vector<std::unique_ptr<SystemPort>> ports;
    cli::NetworkOpensFirst networkOpensFirst;
    // A quit ends an open that is still reaching its server.
    const auto quitAsked = [&pump] { return pump.pumpEvents() != QuitLevel::none; };
    for (const PortTarget& target : targets) {
        const std::size_t index = jobs.size();
        cli::PortJob job = cli::makePortJob(target, index, QUILLMATE_VERSION);
        const std::string name = target.name();
        if (several) job.prefix = "[" + name + "] ";
        job.builtInReceiver = simulated != nullptr;
        if (!simulated) job.unsafeNotices = systemUnsafeNotices;
        if (!options.tracePath.empty()) job.tracePath = several ? options.tracePath + "." + fileNamePart(name) : options.tracePath;
        jobs.push_back(job);
        std::unique_ptr<SystemPort> port = simulated ? simulated->sessionPort() : makePortFor(target, quitAsked);
        if (several && target.transport() && !target.opensByIndex()) {  // a port on another machine
            networkOpensFirst.expect(index);
            port = std::make_unique<cli::OpenReportingPort>(std::move(port), nullptr,
                                                            [&networkOpensFirst, index](bool) { networkOpensFirst.ended(index); });
        } else if (several) {
            port = std::make_unique<cli::OpenReportingPort>(
                std::move(port), [&networkOpensFirst] { networkOpensFirst.awaitNetworkOpens(); }, nullptr);
        }
        ports.push_back(std::move(port));
    }

    std::vector<OutputFile> outputs;
    for (const cli::PortJob& job : jobs)
        if (!job.tracePath.empty()) outputs.push_back({job.tracePath});
    if (!options.reportPath.empty()) outputs.push_back({options.reportPath, true});
    if (!outputFilesAccepted(outputs)) return kExitUsage;

    // One session per port, each on its own thread with its own context; nothing of the core
    // is shared between them but the read-only images.
    std::vector<cli::PortResult> results(jobs.size());
    if (!several) {
        results[0] = cli::runPortSession(jobs[0], goal, std::move(ports[0]), console, pump, writeHold);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] {
                results[i] = cli::runPortSession(jobs[i], goal, std::move(ports[i]), console, pump, writeHold);
                networkOpensFirst.ended(i);  // also when its session ended before its open
            });
        for (auto& thread : threads) thread.join();
    }

    bool allSucceeded = true;
    bool traceFailed = false;
    bool stoppedByAQuit = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const cli::PortResult& result = results[i];
        if (!result.openProblem.empty())
            console.note(withEchoesCut("quillmate-cli: " + jobs[i].prefix + result.openProblem));
        if (result.traceFailed) {
            console.note("quillmate-cli: the trace could not be written whole to " + jobs[i].tracePath);
            traceFailed = true;
        }
        console.note(jobs[i].prefix + result.closing);
        allSucceeded = allSucceeded && reachedGoal(result.record, goal);
        stoppedByAQuit = stoppedByAQuit || stoppedByTheUser(result.record);
    }
    if (several) {
        // stdout carries the log and nothing else: the summary is a note, as the closing sentences are.
        console.note("Summary:");
        for (std::size_t i = 0; i < results.size(); ++i) {
            const cli::PortResult& r = results[i];
            const std::string port = jobs[i].target.name();
            console.note("  " + port + "  " + (reachedGoal(r.record, goal) ? "ok" : "FAILED") + "  " +
                                    std::string(r.green() ? "green" : endingWord(r.record)) +
                                    (endingWord(r.record) == "stopped"
                                         ? " (at " + std::string(endingName(r.record.ending)) + ")"
                                         : ""));
        }
    }
    bool reportFailed = false;
    if (!options.reportPath.empty() &&
        !writeFileWhole(options.reportPath,
                             cli::reportJson({QUILLMATE_VERSION, std::string(imageOriginText()),
                                              options.identify ? "identify" : "re-flash"},
                                             results))) {
        console.note("quillmate-cli: cannot write the report to " + options.reportPath);
        reportFailed = true;
    }
    // The quit's status only when the quit is what ended a session: a write it waited for that
    // then failed by itself ends as that failure, as its sentence says.
    if (const int status = cli::QuitRequest::exitStatus(); status != 0 && stoppedByAQuit) return status;
    if (allSucceeded && (traceFailed || reportFailed)) {
        console.note(filesFailedSentence(goal, several, traceFailed, reportFailed));
        return kExitNotConfirmed;
    }
    return allSucceeded ? kExitConfirmed : kExitNotConfirmed;
}
