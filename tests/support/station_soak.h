#pragma once
// A station that runs all day, in a short while: quillmate-cli --watch while quillmate-sim
// plugs receivers in and out in waves, unpaced. Each wave plugs in receivers that succeed or
// fail and unplug themselves once their session has closed the port, and one more that is
// pulled out in the middle of its write. Between waves every receiver is gone long enough for
// the watch to see it gone, so the next one on the same pseudo-terminal is a new plug-in.
// The watching process's descriptors, threads and memory are read while nothing runs: after
// the first wave and at the end.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace quillmate::testing {

struct ProcessFigures {
    int descriptors = 0;  // entries of /proc/PID/fd
    int threads = 0;      // entries of /proc/PID/task
    long residentKb = 0;  // VmRSS
};

inline ProcessFigures figuresOf(pid_t pid) {
    namespace fs = std::filesystem;
    const fs::path proc = "/proc/" + std::to_string(pid);
    ProcessFigures figures;
    std::error_code error;
    for (auto it = fs::directory_iterator(proc / "fd", error); !error && it != fs::directory_iterator(); it.increment(error))
        ++figures.descriptors;
    for (auto it = fs::directory_iterator(proc / "task", error); !error && it != fs::directory_iterator(); it.increment(error))
        ++figures.threads;
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) figures.residentKb = std::stol(line.substr(6));
    return figures;
}

struct SoakResult {
    int plugIns = 0;
    int reported = 0;            // report lines
    bool eachReportedOnce = true;  // every wave's receivers each in the report exactly once
    int green = 0, expectedGreen = 0;
    int pulled = 0;              // receivers pulled out during their write
    ProcessFigures afterFirstWave, atEnd;
    int firstWaveSessions = 0;
    int watchExit = -1;
    double seconds = 0;
    std::string failure;         // empty when every wave ended in time
};

// The receivers that unplug themselves after their session: those that end green, and three
// kinds of failure (no image set fits, an unsupported bridge, a boot loader that never answers).
inline const std::vector<std::string>& soakScenarios() {
    static const std::vector<std::string> names = {"success", "unknown-version", "success", "unsupported-bridge", "success",
                                                   "no-rx",   "success",         "success", "unknown-version"};
    return names;
}

inline SoakResult runStationSoak(int waves, const std::filesystem::path& report) {
    using Steady = std::chrono::steady_clock;
    constexpr auto kGoneLongEnough = std::chrono::milliseconds(1200);  // more than two looks of the watch
    constexpr auto kWaveDeadline = std::chrono::seconds(60);
    const std::string announced = "quillmate-sim: simulated receiver on ";
    std::filesystem::remove(report);
    SoakResult result;
    const auto begin = Steady::now();
    ChildProcess watch({QUILLMATE_CLI_PATH, "--watch", "--report", report.string()});
    std::ifstream reportIn;
    std::string pendingReport;
    std::vector<nlohmann::json> entries;
    // The watch's log is read all along, so that its pipe never fills.
    std::string pullWhen;  // the watch's line at which the pulled receiver goes
    std::unique_ptr<ChildProcess> pulledSim;
    const auto take = [&](int timeoutMs) {
        while (auto line = watch.readLine(timeoutMs)) {
            timeoutMs = 0;
            if (pulledSim && !pullWhen.empty() && *line == pullWhen) {
                pulledSim->signal(SIGKILL);
                pulledSim->wait(5000);
                pullWhen.clear();
                ++result.pulled;
            }
        }
        if (!reportIn.is_open()) reportIn.open(report);
        if (!reportIn.is_open()) return;
        reportIn.clear();
        char chunk[4096];
        while (reportIn.read(chunk, sizeof chunk) || reportIn.gcount() > 0) pendingReport.append(chunk, static_cast<std::size_t>(reportIn.gcount()));
        for (std::size_t lf; (lf = pendingReport.find('\n')) != std::string::npos; pendingReport.erase(0, lf + 1))
            entries.push_back(nlohmann::json::parse(pendingReport.substr(0, lf), nullptr, false));
    };
    for (int wave = 0; wave < waves && result.failure.empty(); ++wave) {
        std::string scenarioList;
        for (const std::string& name : soakScenarios()) {
            scenarioList += (scenarioList.empty() ? "" : ",") + name;
            result.expectedGreen += name == "success" ? 1 : 0;
        }
        const int count = static_cast<int>(soakScenarios().size());
        ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing", "--leave-after", "0", "--count", std::to_string(count), "--scenario",
                          scenarioList});
        pulledSim = std::make_unique<ChildProcess>(std::vector<std::string>{QUILLMATE_SIM_PATH, "--no-pacing"});
        std::set<std::string> devices;
        for (int read = 0; read < count + 1;) {
            auto line = (read < count ? sim : *pulledSim).readLine(5000);
            if (!line) break;
            if (!line->starts_with(announced)) continue;
            const std::string device = line->substr(announced.size());
            devices.insert(device);
            if (read == count) pullWhen = "[COM" + std::to_string(97 + std::stoi(device.substr(9))) + "] Programming Application...";
            ++read;
        }
        if (devices.size() != static_cast<std::size_t>(count + 1)) {
            result.failure = "wave " + std::to_string(wave + 1) + ": the simulator did not announce every receiver";
            break;
        }
        result.plugIns += count + 1;
        const std::size_t before = entries.size();
        const auto deadline = Steady::now() + kWaveDeadline;
        while (entries.size() < before + devices.size() || sim.wait(0) < 0) {
            if (Steady::now() > deadline) {
                result.failure = "wave " + std::to_string(wave + 1) + ": " + std::to_string(entries.size() - before) + " of " +
                                 std::to_string(devices.size()) + " sessions reported in time";
                break;
            }
            take(50);
        }
        pulledSim.reset();  // gone, if it was not pulled
        std::multiset<std::string> reportedDevices;
        for (std::size_t i = before; i < entries.size(); ++i) {
            reportedDevices.insert(entries[i].value("device", ""));
            result.green += entries[i].value("result", "") == "green" ? 1 : 0;
        }
        result.eachReportedOnce = result.eachReportedOnce && reportedDevices == std::multiset<std::string>(devices.begin(), devices.end());
        for (const auto gone = Steady::now() + kGoneLongEnough; Steady::now() < gone;) take(50);
        if (wave == 0) {
            result.afterFirstWave = figuresOf(watch.pid());
            result.firstWaveSessions = static_cast<int>(entries.size());
        }
    }
    take(0);
    result.atEnd = figuresOf(watch.pid());
    result.reported = static_cast<int>(entries.size());
    watch.signal(SIGINT);
    while (watch.readLine(10000)) {
    }
    result.watchExit = watch.wait(10000);
    result.seconds = std::chrono::duration<double>(Steady::now() - begin).count();
    std::filesystem::remove(report);
    return result;
}

}  // namespace quillmate::testing
