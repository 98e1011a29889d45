#include "cli/watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/busy_ports.h"
#include "cli/host_services.h"
#include "cli/open_reporting_port.h"
#include "cli/port_session.h"
#include "cli/receivers_present.h"
#include "cli/report.h"
#include "images/image_set.h"
#include "cli/arrival_tracker.h"
#include "link/discovery/port_discovery.h"
#include "link/discovery/simulated_receiver_scan.h"
#include "link/targets/port_for_target.h"
#include "link/discovery/serial_path_check.h"
#include "link/serial/system_ports.h"
#include "frontend/utc_time.h"

namespace quillmate::cli {
namespace {

using Steady = std::chrono::steady_clock;

// The receiver on COM com as the listing shows it: its USB serial number and location, where
// the system knows them.
ListedPort listedAs(int com) {
    for (ListedPort& port : listSerialPorts())
        if (port.com == com) return port;
    return {};
}

struct Running {
    int com = 0;
    std::size_t slot = 0;
    std::string pluggedIn;
    std::string usbSerial;
    std::string usbLocation;
    std::thread thread;
    PortResult result;
    std::atomic<bool> opened{false};  // its port opened: it runs (one another program holds never does)
    bool ended = false;  // written by its thread under the watch's lock
};

// A receiver that vanished soon after it appeared, again: what takes it away where that is
// known, else where to look.
std::string vanishingNotice(int com, const std::string& usbId) {
    std::string notice = "quillmate-cli: COM" + std::to_string(com) + (usbId.empty() ? "" : " (" + usbId + ")") +
                         " vanished within " + std::to_string(ArrivalTracker::kQuickVanishMs / 1000) +
                         " s of appearing, twice in a row: ";
    const std::vector<PathFinding> why = usbId.empty() ? std::vector<PathFinding>{} : vanishingPathFindings(usbId);
    if (why.empty())
        return notice + "if it was not pulled out, something on this computer takes it away (" + std::string(vanishingHint()) + ")";
    return notice + why.front().text;
}

// How the station counts an ended session: green, stopped by the user short of its goal, or
// failed.
enum class Outcome { green, stopped, failed };

Outcome outcomeOf(const SessionRecord& record, SessionGoal goal) {
    if (reachedGoal(record, goal)) return Outcome::green;
    return endingWord(record) == "stopped" ? Outcome::stopped : Outcome::failed;
}

// "2 green, 1 failed", with ", 1 stopped" once the user stopped one.
std::string countsText(int green, int failed, int stopped) {
    return std::to_string(green) + " green, " + std::to_string(failed) + " failed" +
           (stopped > 0 ? ", " + std::to_string(stopped) + " stopped" : "");
}

}  // namespace

int runWatch(const CliOptions& options, SessionGoal goal, Console& console, QuitRequest& pump, WriteHold& writeHold,
             const UnsafeNotices& unsafeNotices) {
    // Opened once, checked before the watch started (outputFilesProblem), kept for the run.
    std::ofstream report;
    if (!options.reportPath.empty()) {
        report.open(options.reportPath, std::ios::app | std::ios::binary);
        if (!report) {
            console.note("quillmate-cli: cannot write the report to " + options.reportPath);
            return 1;
        }
    }
    const RunFacts facts{QUILLMATE_VERSION, std::string(imageOriginText()), goal == SessionGoal::identify ? "identify" : "re-flash"};
    ArrivalTracker tracker;
    std::map<int, std::string> modelOf;  // each receiver's vendor:product, read as it appears
    const std::unique_ptr<SerialDeviceMap> map = makeSerialDeviceMap();
    SimulatedReceiverScan simulated;
    DeviceMapChanges changes;
    std::mutex lock;
    std::list<Running> running;
    // Ports another program held at their last try: not sessions of this station, so neither
    // counted nor reported.
    BusyPorts busy;
    std::map<int, std::uint64_t> arrivedAt;  // when each receiver present was first seen, this plug-in
    int started = 0, ended = 0, green = 0, stopped = 0;
    std::size_t slots = 0;  // each attempt's own place on the progress line
    bool allSucceeded = true;
    const auto begin = Steady::now();
    const auto nowMs = [&begin] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - begin).count());
    };
    const auto status = [&] {
        const bool quit = pump.pumpEvents() != QuitLevel::none;
        const auto runs = std::count_if(running.begin(), running.end(), [](const Running& r) { return r.opened.load(); });
        const std::string line = "watching · " + std::to_string(ended) + " done: " +
                                 countsText(green, ended - green - stopped, stopped) + " · " + std::to_string(runs) +
                                 " running · " +
                                 (!quit ? "plug in the next receiver" : running.empty() ? "stopped" : "stopping");
        console.setStatus(line);
        tellServiceManager(line);
    };
    status();  // a service manager that started the watch hears it is ready with this first line
    for (;;) {
        const bool quit = pump.pumpEvents() != QuitLevel::none;
        // Sessions that ended: their line, their report entry, their place freed.
        {
            const std::lock_guard guard(lock);
            for (auto it = running.begin(); it != running.end();) {
                if (!it->ended) {
                    ++it;
                    continue;
                }
                it->thread.join();
                const PortResult& r = it->result;
                if (r.portBusy) {
                    if (const std::string notice = busy.found(it->com, r.busyHolder, r.openProblem, arrivedAt[it->com], nowMs());
                        !notice.empty())
                        console.note(notice);
                    console.endProgress(it->slot);
                    it = running.erase(it);
                    --started;
                    status();
                    continue;
                }
                busy.notHeld(it->com);
                const Outcome outcome = outcomeOf(r.record, goal);
                ++ended;
                green += outcome == Outcome::green ? 1 : 0;
                stopped += outcome == Outcome::stopped ? 1 : 0;
                allSucceeded = allSucceeded && outcome == Outcome::green;
                // In the report before its end is announced: whoever reads the file then finds it.
                if (report.is_open()) {
                    report << reportLine(facts, r, it->pluggedIn, it->usbSerial, it->usbLocation) << std::flush;
                    if (!report) {
                        console.note("quillmate-cli: cannot write the report to " + options.reportPath);
                        allSucceeded = false;
                        report.clear();
                    }
                }
                if (!r.openProblem.empty()) console.note("quillmate-cli: [COM" + std::to_string(it->com) + "] " + r.openProblem);
                console.note("COM" + std::to_string(it->com) + "  " + r.device +
                             (it->usbLocation.empty() ? "" : "  at " + it->usbLocation) +
                             (it->usbSerial.empty() ? "" : "  serial " + it->usbSerial) + "  " +
                             (outcome == Outcome::green ? "green" : outcome == Outcome::stopped ? "stopped" : "FAILED") +
                             "  " + r.closing);
                console.endProgress(it->slot);
                it = running.erase(it);
                status();
            }
        }
        // After the ended ones are counted: a port found busy gave its place back.
        const bool enough = options.watchCount > 0 && started >= options.watchCount;
        if ((quit || enough) && running.empty()) break;
        if (!quit && !enough) {
            const std::uint64_t now = nowMs();
            const std::vector<int> present = receiversPresent(*map, simulated);
            std::vector<int> due = tracker.look(present, now);
            for (const int com : tracker.appeared()) modelOf[com] = listedAs(com).usbId;
            std::erase_if(arrivedAt, [&](const auto& seen) {
                return std::find(present.begin(), present.end(), seen.first) == present.end();
            });
            for (const int com : present) arrivedAt.try_emplace(com, now);
            for (const int com : tracker.vanishingQuickly()) console.note(vanishingNotice(com, modelOf[com]));
            for (const int com : busy.due(present, now)) {
                const bool isRunning = std::any_of(running.begin(), running.end(), [&](const Running& r) { return r.com == com; });
                if (!isRunning && std::find(due.begin(), due.end(), com) == due.end()) due.push_back(com);
            }
            for (const int com : due) {
                if (options.watchCount > 0 && started >= options.watchCount) break;
                PortJob job = makePortJob(PortTarget::comPort(com), slots++, QUILLMATE_VERSION);
                const std::string name = job.target.name();
                job.prefix = "[" + name + "] ";
                job.atStation = true;
                job.unsafeNotices = unsafeNotices;
                if (!options.tracePath.empty()) job.tracePath = options.tracePath + "." + name + "." + std::to_string(started + 1);
                const std::lock_guard guard(lock);
                Running& session = running.emplace_back();
                session.com = com;
                session.slot = job.slot;
                session.pluggedIn = utcNow();
                const ListedPort listed = listedAs(com);
                session.usbSerial = listed.usbSerial;
                session.usbLocation = listed.usbLocation;
                session.thread = std::thread([&, job, goal, &session = session] {
                    auto port = std::make_unique<OpenReportingPort>(makePortFor(job.target), nullptr,
                                                                    [&session](bool opened) { session.opened.store(opened); });
                    PortResult result = runPortSession(job, goal, std::move(port), console, pump, writeHold);
                    const std::lock_guard guardEnd(lock);
                    session.result = std::move(result);
                    session.ended = true;
                });
                ++started;
                status();
            }
        }
        if ((pump.pumpEvents() != QuitLevel::none) == quit) changes.sleep(pump, kWatchLookMs);
        status();  // a session whose port has opened since runs now
    }
    status();
    console.setStatus("");
    console.logLine("", "Watch ended: " + std::to_string(ended) + " sessions, " +
                            countsText(green, ended - green - stopped, stopped));
    if (const int signalled = QuitRequest::exitStatus(); signalled != 0) return signalled;
    return allSucceeded ? 0 : 1;
}

}  // namespace quillmate::cli
