// The re-flashing station: quillmate-cli --watch against receivers that quillmate-sim plugs
// in one after another; and the station itself, run in this process, on a fake tree of the
// receiver's neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/watch.h"
#include "frontend/unsafe_notices.h"
#include "runtime/shared_write_hold.h"
#include "support/child_process.h"
#include "support/fake_neighbour_tree.h"
#include "support/station_soak.h"

namespace quillmate::testing {
namespace {

using Lines = std::vector<std::string>;

std::filesystem::path reportPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("quillmate-watch-") + name + "-" + std::to_string(::getpid()) + ".jsonl");
}

std::vector<nlohmann::json> reportLines(const std::filesystem::path& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    std::filesystem::remove(path);
    return lines;
}

// The program's lines up to and including the first that ends with suffix (or all it printed
// before falling silent for timeoutMs).
Lines readUntil(ChildProcess& program, std::string_view suffix, int timeoutMs) {
    Lines lines;
    while (auto line = program.readLine(timeoutMs)) {
        lines.push_back(*line);
        if (line->ends_with(suffix)) break;
    }
    return lines;
}

// The device of the receiver quillmate-sim plugs in first: the last word of the line that
// announces it. Empty when it announced none within 5 s.
std::string deviceAnnounced(ChildProcess& sim) {
    const auto announced = sim.readLine(5000);
    return announced ? announced->substr(announced->rfind(' ') + 1) : std::string();
}

bool has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// At the line's real speed: three receivers plugged in five seconds apart, one of them with a
// boot loader that never answers, re-flashed side by side.
TEST(Watch, ReflashesEachReceiverAsItIsPluggedInAndReportsEachAsItEnds) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--count", "3", "--arrive-every", "5", "--scenario", "success,no-rx,success"});
    ASSERT_TRUE(sim.readLine(5000).has_value());
    const auto report = reportPath("three");
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch", "--watch-count", "3", "--report", report.string()});
    const Lines lines = cli.readAllLines(400000);
    EXPECT_EQ(cli.wait(10000), 1);  // one receiver failed
    const auto entries = reportLines(report);
    ASSERT_EQ(entries.size(), 3u);
    int green = 0;
    for (const nlohmann::json& entry : entries) {
        ASSERT_TRUE(entry.is_object());
        green += entry["result"] == "green" ? 1 : 0;
        EXPECT_TRUE(entry.contains("pluggedIn"));
        EXPECT_EQ(entry["usbSerial"], "");  // a pseudo-terminal has none
        EXPECT_EQ(entry["usbLocation"], "");  // and is plugged in nowhere
    }
    EXPECT_EQ(green, 2);
    EXPECT_EQ(lines.back(), "Watch ended: 3 sessions, 2 green, 1 failed");
    sim.signal(SIGINT);
}

// A receiver left plugged in after its session is not started again.
TEST(Watch, AReceiverLeftPluggedInIsReflashedOnceAndACtrlCWithNothingRunningEndsTheWatch) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing"});
    ASSERT_TRUE(sim.readLine(5000).has_value());
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"});
    const Lines lines = readUntil(cli, "] Done.", 60000);
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().ends_with("] Done."));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // six looks at the system
    cli.signal(SIGINT);
    const Lines rest = cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 130);
    EXPECT_EQ(rest, Lines{"Watch ended: 1 sessions, 1 green, 0 failed"});
    sim.signal(SIGINT);
}

// A Ctrl-C during a receiver's write lets that write finish, and starts nothing new.
// The session the user stopped is counted and named as stopped, not as failed.
TEST(Watch, ACtrlCDuringAWriteLetsItFinishThenEndsTheWatch) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--scenario", "legacy"});  // paced, 115200 bit/s: about 45 s
    const std::string device = deviceAnnounced(sim);
    ASSERT_FALSE(device.empty());
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"}, {.stderrToo = true});
    const Lines lines = readUntil(cli, "] Programming Application...", 60000);
    ASSERT_TRUE(!lines.empty() && lines.back().ends_with("] Programming Application..."));
    EXPECT_TRUE(has(lines, "watching · 0 done: 0 green, 0 failed · 1 running · plug in the next receiver"));
    cli.signal(SIGINT);
    const Lines rest = cli.readAllLines(120000);
    EXPECT_EQ(cli.wait(10000), 130);  // a stop, whatever the session's end
    EXPECT_TRUE(std::any_of(rest.begin(), rest.end(),
                            [](const std::string& l) { return l.ends_with("] GPS module reported programming ok"); }));
    EXPECT_TRUE(std::any_of(rest.begin(), rest.end(), [&](const std::string& l) {
        return l.starts_with("COM") && l.find("  " + device + "  stopped  Stopped by the user once the new firmware was written") != std::string::npos;
    })) << ::testing::PrintToString(rest);
    EXPECT_TRUE(has(rest, "watching · 1 done: 0 green, 0 failed, 1 stopped · 0 running · stopped"));
    EXPECT_EQ(rest.back(), "Watch ended: 1 sessions, 0 green, 0 failed, 1 stopped");
    sim.signal(SIGINT);
}

// The report holds each session by the time its end is announced, while the watch runs on:
// a program reading the file then finds it. A short session (a bridge that does not allow
// re-flashing), whose line is small enough to wait in a buffer unless it is flushed.
TEST(Watch, EachSessionIsInTheReportWhenItsEndIsAnnounced) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing", "--scenario", "unsupported-bridge"});
    const std::string device = deviceAnnounced(sim);
    ASSERT_FALSE(device.empty());
    const auto report = reportPath("announced");
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch", "--report", report.string()}, {.stderrToo = true});
    // "COM97  /dev/pts/0  FAILED  <closing sentence>", said on stderr as the session ends.
    std::optional<std::string> end;
    while (auto line = cli.readLine(60000))
        if (line->starts_with("COM") && line->find("  " + device + "  ") != std::string::npos) {
            end = line;
            break;
        }
    ASSERT_TRUE(end.has_value());
    const auto entries = reportLines(report);  // read now, with the watch still running
    cli.signal(SIGINT);
    cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 130);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value("device", ""), device);
    EXPECT_EQ(entries[0].value("ending", ""), "bridge-unsupported");
    sim.signal(SIGINT);
}

// A stop ends the station as it ends any run, once nothing runs: the signal's exit status,
// and "stopped" as the status line's last state.
TEST(Watch, AStopEndsTheWatchWithTheSignalsStatusAndTheStatusSaysStopped) {
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
        ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"}, {.stderrToo = true});
        ASSERT_FALSE(readUntil(cli, "plug in the next receiver", 10000).empty());
        cli.signal(signal);
        const Lines rest = cli.readAllLines(10000);
        EXPECT_EQ(cli.wait(5000), status) << signal;
        ASSERT_GE(rest.size(), 2u);
        EXPECT_EQ(rest[rest.size() - 2], "watching · 0 done: 0 green, 0 failed · 0 running · stopped");
        EXPECT_EQ(rest.back(), "Watch ended: 0 sessions, 0 green, 0 failed");
    }
}

// As systemd's Type=notify service: the watch tells the socket NOTIFY_SOCKET names that it is
// ready, with its status line.
TEST(Watch, TellsTheServiceManagerItIsReadyAndItsStatus) {
    const std::filesystem::path socketPath = std::filesystem::temp_directory_path() /
                                             ("quillmate-notify-" + std::to_string(::getpid()));
    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch"}, {.environment = {"NOTIFY_SOCKET=" + socketPath.string()}});
    pollfd ready{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "nothing came on NOTIFY_SOCKET";
    std::array<char, 1024> message{};
    const ssize_t n = ::recv(listener, message.data(), message.size(), 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(message.data(), static_cast<std::size_t>(n)),
              "READY=1\nSTATUS=watching · 0 done: 0 green, 0 failed · 0 running · plug in the next receiver");
    cli.signal(SIGTERM);
    EXPECT_EQ(cli.wait(10000), 143);
    ::close(listener);
    std::filesystem::remove(socketPath);
}

// A receiver another program holds is no session of the station: passed by with a word, and
// its session starts once the other program lets go of it.
TEST(Watch, APortAnotherProgramHoldsIsPassedByAndTakenOnceItIsFree) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing"});
    const std::string device = deviceAnnounced(sim);
    ASSERT_FALSE(device.empty());
    // Held as a serial program holds its port: opened and locked.
    int held = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto report = reportPath("busy");
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch", "--watch-count", "1", "--identify", "--report", report.string()},
                     {.stderrToo = true});
    Lines before = readUntil(cli, "; passed by, and tried again until it is free (for 20 s at most)", 15000);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before.back().find(device + ": busy, held by quillmate"), std::string::npos) << before.back();
    EXPECT_NE(before.back().find("(pid " + std::to_string(::getpid()) + ")"), std::string::npos) << before.back();
    // Past a second try: still held, said once.
    for (const auto heldUntil = std::chrono::steady_clock::now() + std::chrono::seconds(6);
         std::chrono::steady_clock::now() < heldUntil;)
        if (auto line = cli.readLine(100)) before.push_back(*line);
    ::close(held);
    // A port another program holds never counts as running.
    for (const std::string& line : before) {
        if (line.starts_with("watching · ")) {
            EXPECT_NE(line.find(" · 0 running · "), std::string::npos) << line;
        }
    }
    const Lines after = cli.readAllLines(30000);
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [&](const std::string& l) { return l.find(device + ": busy") != std::string::npos; }));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "Watch ended: 1 sessions, 1 green, 0 failed");
    const auto entries = reportLines(report);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value("ending", ""), "identified");
    EXPECT_EQ(entries[0].value("openProblem", "?"), "");
    sim.signal(SIGINT);
}

// A receiver another program is re-flashing when the station finds it is passed by until it
// is plugged in again: once that program is done (and says the receiver can be unplugged),
// the station does not write it a second time.
TEST(Watch, AReceiverAnotherProgramReflashesIsPassedByUntilItIsPluggedInAgain) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing"});
    const std::string device = deviceAnnounced(sim);
    ASSERT_FALSE(device.empty());
    ChildProcess byHand({QUILLMATE_CLI_PATH, "--port", device});
    ASSERT_FALSE(readUntil(byHand, " opened...", 10000).empty());
    const auto report = reportPath("written");
    ChildProcess cli({QUILLMATE_CLI_PATH, "--watch", "--report", report.string()}, {.stderrToo = true});
    const std::string passedBy = device + ": busy, held by quillmate-cli (pid " + std::to_string(byHand.pid()) +
                                 "): passed by until it is plugged in again";
    const Lines before = readUntil(cli, passedBy, 15000);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(before.back().ends_with(passedBy)) << before.back();
    byHand.readAllLines(60000);
    EXPECT_EQ(byHand.wait(5000), 0);
    std::this_thread::sleep_for(std::chrono::seconds(7));  // past the try a brief hold would have had
    cli.signal(SIGINT);
    const Lines after = cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 130);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& l) { return l.find("] VCP found") != std::string::npos; }))
        << ::testing::PrintToString(after);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "Watch ended: 0 sessions, 0 green, 0 failed");
    EXPECT_TRUE(reportLines(report).empty());
    sim.signal(SIGINT);
}

// --all and --watch take the same receivers: here three that quillmate-sim plays.
TEST(ManyReceivers, AllAndTheWatchTakeTheReceiversQuillmateSimPlays) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing", "--count", "3"});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sim.readLine(5000).has_value());
    ChildProcess all({QUILLMATE_CLI_PATH, "--all", "--identify"}, {.stderrToo = true});  // the summary is on stderr
    const Lines summary = all.readAllLines(60000);
    EXPECT_EQ(all.wait(5000), 0);
    EXPECT_EQ(std::count_if(summary.begin(), summary.end(),
                            [](const std::string& l) { return l.starts_with("  COM") && l.ends_with("  ok  identified"); }),
              3);
    ChildProcess watch({QUILLMATE_CLI_PATH, "--watch", "--watch-count", "3", "--identify"});
    const Lines watched = watch.readAllLines(60000);
    EXPECT_EQ(watch.wait(5000), 0);
    ASSERT_FALSE(watched.empty());
    EXPECT_EQ(watched.back(), "Watch ended: 3 sessions, 3 green, 0 failed");
    sim.signal(SIGINT);
}

// A report or trace that is no file to write to is refused before anything starts, by the
// watch as by the window: a usage error with its reason, and the receiver plugged in (which
// unplugs itself once a program has opened and closed it) left untouched.
TEST(OutputFiles, TheWatchAndTheWindowRefuseAnOutputThatIsNoFileAndTouchNoPort) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing", "--leave-after", "0"});
    const std::string pty = deviceAnnounced(sim);
    ASSERT_FALSE(pty.empty());
    const auto folder = std::filesystem::temp_directory_path() / ("quillmate-outputs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "fifo").string(), file = (folder / "out.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (folder / "missing" / "out.txt").string();
    struct Row {
        std::vector<std::string> arguments;
        std::string reason;  // the start of the line that says why
    };
    std::vector<Row> rows;
    for (const std::vector<std::string>& watch : {std::vector<std::string>{"--report"}, {"--trace"}})
        for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
                 {"/dev/null", "/dev/null is a device"},
                 {fifo, fifo + " is a device"},
                 {pty, pty + " is a device"},
                 {folder.string(), folder.string() + " is a device, a terminal or a folder"},
                 {missing, missing + " cannot be created"}})
            rows.push_back({{QUILLMATE_CLI_PATH, "--watch", "--watch-count", "1", watch[0], path}, "quillmate-cli: " + reason});
    rows.push_back({{QUILLMATE_CLI_PATH, "--watch", "--watch-count", "1", "--trace", file, "--report", file},
                    "quillmate-cli: " + file + " and " + file + " are the same file"});
    // A link to the same file is the same file; a loop of links is none.
    const std::string fileLink = (folder / "out-link.txt").string(), loop = (folder / "loop.txt").string();
    std::filesystem::create_symlink(file, fileLink);
    std::filesystem::create_symlink(loop, loop);
    rows.push_back({{QUILLMATE_CLI_PATH, "--watch", "--watch-count", "1", "--trace", file, "--report", fileLink},
                    "quillmate-cli: " + file + " and " + fileLink + " are the same file"});
    rows.push_back({{QUILLMATE_CLI_PATH, "--watch", "--watch-count", "1", "--report", loop},
                    "quillmate-cli: " + loop + " is a symlink loop"});
    rows.push_back({{QUILLMATE_CLI_PATH, "--watch", "--trace", ""}, "quillmate-cli: --trace is empty"});
#ifdef QUILLMATE_WINDOW_PATH
    for (const std::string& path : {std::string("/dev/null"), fifo, pty, folder.string()})
        rows.push_back({{QUILLMATE_WINDOW_PATH, "--trace", path}, "quillmate: " + path + " is a device"});
    rows.push_back({{QUILLMATE_WINDOW_PATH, "--trace", missing}, "quillmate: " + missing + " cannot be created"});
    rows.push_back({{QUILLMATE_WINDOW_PATH, "--style", "Fusion", "--bogus"}, "quillmate: unknown argument: --bogus"});
    rows.push_back({{QUILLMATE_WINDOW_PATH, "--trace", ""}, "quillmate: a file name is empty"});
    rows.push_back({{QUILLMATE_WINDOW_PATH, "--trace", loop}, "quillmate: " + loop + " is a symlink loop"});
    rows.push_back({{QUILLMATE_WINDOW_PATH, "--trace", file, "--trace", fileLink}, "quillmate: --trace is given twice"});
#endif
    for (const Row& row : rows) {
        ChildProcess program(row.arguments, {.environment = {"QT_QPA_PLATFORM=offscreen"}, .stderrToo = true});
        const Lines lines = program.readAllLines(15000);
        EXPECT_EQ(program.wait(5000), 2) << row.arguments.back();
        EXPECT_TRUE(!lines.empty() && lines.front().starts_with(row.reason)) << (lines.empty() ? "(nothing)" : lines.front());
    }
#ifdef QUILLMATE_WINDOW_PATH
    // What the window says of itself, on both toolkits' shared reading of its options.
    for (const auto& [option, firstLine] : std::vector<std::pair<std::string, std::string>>{
             {"--help", "usage: quillmate [--trace FILE] [--version] [--help]"}, {"--version", "quillmate 0.2.0"}}) {
        ChildProcess window({QUILLMATE_WINDOW_PATH, option}, {.environment = {"QT_QPA_PLATFORM=offscreen"}});
        const Lines lines = window.readAllLines(15000);
        EXPECT_EQ(window.wait(5000), 0) << option;
        EXPECT_TRUE(!lines.empty() && lines.front() == firstLine) << (lines.empty() ? "(nothing)" : lines.front());
    }
#endif
    std::filesystem::remove_all(folder);
    // Untouched: had anything opened and closed it, it would have unplugged itself by now.
    sim.signal(SIGINT);
    const Lines said = sim.readAllLines(5000);
    EXPECT_TRUE(std::none_of(said.begin(), said.end(), [](const std::string& l) { return l.ends_with(" was unplugged"); }));
}

// A station that runs all day, shortened: waves of receivers plugged in and out, unpaced,
// some failing and one a wave pulled out mid-write. Every session is reported once, and the
// watch holds as many descriptors and threads at the end as after the first wave, and about
// as much memory. bench/station_soak runs it with a few hundred plug-ins and prints the figures.
TEST(Watch, AStationRunningForManyPlugInsReportsEachOnceAndDoesNotGrow) {
    const SoakResult soak = runStationSoak(3, reportPath("soak"));
    ASSERT_EQ(soak.failure, "");
    EXPECT_EQ(soak.plugIns, 30);
    EXPECT_EQ(soak.reported, soak.plugIns);
    EXPECT_TRUE(soak.eachReportedOnce);
    EXPECT_EQ(soak.green, soak.expectedGreen);
    EXPECT_EQ(soak.pulled, 3);
    EXPECT_EQ(soak.watchExit, 130);  // ended by a Ctrl-C, as a station is
    EXPECT_EQ(soak.atEnd.descriptors, soak.afterFirstWave.descriptors);
    EXPECT_EQ(soak.atEnd.threads, soak.afterFirstWave.threads);
    EXPECT_LE(soak.atEnd.residentKb, soak.afterFirstWave.residentKb + 1024);
}

// The station says once, before a receiver's session starts, that brltty would claim it (a
// rule for its model in the fake tree's rules folders), and runs the session all the same.
TEST(Watch, SaysWhatWouldDisturbAReflashBeforeTheSessionAndGoesOn) {
    ChildProcess sim({QUILLMATE_SIM_PATH, "--no-pacing", "--scenario", "unsupported-bridge"});
    const std::string device = deviceAnnounced(sim);
    ASSERT_TRUE(device.starts_with("/dev/")) << device;
    FakeTree tree;
    const std::string ttyName = device.substr(5);  // pts/3
    tree.tty(ttyName, "1-1:1.0", "136:0");
    FakeTree::write(tree.roots.rulesFolders[1] / "85-brltty.rules", "ENV{PRODUCT}==\"1d6b/104/*\", GOTO=\"brltty_usb_run\"");
    const UnsafeNotices onTheTree = [&tree](const PortTarget& target, SerialDeviceMap& map) {
        return unsafeNotices(target, map, {}, [&tree](const std::string& path) { return receiverFindings(path, tree.roots); });
    };
    cli::CliOptions options;
    options.watch = true;
    options.watchCount = 1;
    // The station's notes go to stderr: into a file for the test to read.
    const std::filesystem::path notes = reportPath("notes");
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    const int file = open(notes.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);
    int status = -1;
    {
        cli::Console console(nullptr);
        cli::QuitRequest pump;
        const std::unique_ptr<WriteHold> system = makeSystemWriteHold();  // never taken: no write begins
        SharedWriteHold hold(*system);
        status = cli::runWatch(options, SessionGoal::reflash, console, pump, hold, onTheTree);
    }
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    sim.signal(SIGINT);
    Lines lines;
    std::ifstream in(notes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(notes);
    EXPECT_EQ(status, 1);  // the bridge allows no re-flash: the session ran to its own end
    const auto said = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("(" + device + "): before the re-flash: brltty's rule " +
                         (tree.roots.rulesFolders[1] / "85-brltty.rules").string() + " claims 1d6b:0104") != std::string::npos;
    });
    EXPECT_EQ(said, 1) << ::testing::PrintToString(lines);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with("COM") && line.find("  " + device + "  FAILED") != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace quillmate::testing
