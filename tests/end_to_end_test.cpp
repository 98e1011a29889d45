// The programs as a person runs them, in real time: quillmate-cli against quillmate-sim on a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "link/discovery/com_port_table.h"
#include "link/serial/linux/posix_serial_port.h"
#include "os/linux/unique_fd.h"
#include "sim/linux/pty_receiver.h"
#include "support/golden_logs.h"
#include "support/child_process.h"
#include "support/pseudo_terminals_taken.h"

namespace quillmate {
namespace {

using testing::ChildProcess;
using Lines = std::vector<std::string>;

// Starts quillmate-sim and learns its slave path from the first line it prints.
struct RunningSimulator {
    ChildProcess process;
    std::string slavePath;
    std::vector<std::string> otherLines;
    explicit RunningSimulator(std::vector<std::string> options)
        : process([&] {
              options.insert(options.begin(), QUILLMATE_SIM_PATH);
              return options;
          }()) {
        const auto first = process.readLine(5000);
        const std::string prefix = "quillmate-sim: simulated receiver on ";
        if (first && first->starts_with(prefix)) slavePath = first->substr(prefix.size());
        otherLines = process.readAllLines(300);  // the COM number, the scenario, further receivers
    }
    ~RunningSimulator() {
        process.signal(SIGINT);
        process.wait(5000);
    }
};

Lines successLines(int com) { return testing::ns1030aSuccessLog("COM" + std::to_string(com) + ": []"); }

// A port on the pseudo-terminal at path, opened as the programs open theirs.
PosixSerialPort portOn(const std::string& path) {
    return PosixSerialPort([path](int) { return std::optional<std::string>(path); });
}

// Writes a command and collects up to replyLength bytes of the answer within waitMs.
std::string exchange(SerialPort& port, std::string_view command, std::size_t replyLength, int waitMs = 2000) {
    port.clearReceive();
    port.write(reinterpret_cast<const std::uint8_t*>(command.data()), static_cast<int>(command.size()));
    std::string reply;
    for (int i = 0; i < waitMs / 20 && reply.size() < replyLength; ++i) {
        port.waitForInput(20);
        std::uint8_t b;
        while (port.read(&b, 1) == 1) reply += static_cast<char>(b);
    }
    return reply;
}

// True when the bridge behind path answers a probe as the next session would make it: up
// to 20 probes of 500 ms each (frame bytes a quit left on the line may still be going out).
bool bridgeTakesCommands(const std::string& path) {
    PosixSerialPort port = portOn(path);
    if (port.open(0, 16384, 16384) != 0) return false;
    port.setBaud(9600);
    port.setWriteNoWait(1);
    for (int attempt = 0; attempt < 20; ++attempt)
        if (exchange(port, "&A\r\n", 2, 500) == "00") return true;
    return false;
}

TEST(QuillmateSim, AnswersAProbeAndAVersionRequestThroughARealPseudoTerminal) {
    RunningSimulator sim({"--no-pacing"});
    ASSERT_FALSE(sim.slavePath.empty());
    PosixSerialPort port = portOn(sim.slavePath);
    ASSERT_EQ(port.open(0, 16384, 16384), 0);
    port.setBaud(9600);
    port.setWriteNoWait(1);
    EXPECT_EQ(exchange(port, "&A\r\n", 2), "00");
    EXPECT_EQ(exchange(port, "&B\r\n", 36), "0902005057524E0102030405060708090A00");
    port.setBaud(4800);  // the bridge listens at 9600: silence
    EXPECT_EQ(exchange(port, "&A\r\n", 2), "");
    port.close();
}

// A receiver taken away once a session is over: it stays while the port is used and while
// it is reopened within the delay, and goes a second after the last close.
TEST(QuillmateSim, LeaveAfterUnplugsTheReceiverOnlyAfterTheLastCloseOfItsPort) {
    RunningSimulator sim({"--no-pacing", "--leave-after", "1"});
    ASSERT_FALSE(sim.slavePath.empty());
    PosixSerialPort port = portOn(sim.slavePath);
    ASSERT_EQ(port.open(0, 16384, 16384), 0);
    port.setBaud(9600);
    port.setWriteNoWait(1);
    EXPECT_TRUE(sim.process.readAllLines(1500).empty());  // open longer than the delay: still there
    EXPECT_EQ(exchange(port, "&A\r\n", 2), "00");
    port.close();
    ASSERT_EQ(port.open(0, 16384, 16384), 0);  // reopened at once, and kept open past the delay
    EXPECT_TRUE(sim.process.readAllLines(1500).empty());
    port.close();
    const auto closedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.process.readLine(3000), "quillmate-sim: the receiver on " + sim.slavePath + " was unplugged");
    EXPECT_GE(std::chrono::steady_clock::now() - closedAt, std::chrono::milliseconds(900));
    EXPECT_NE(port.open(0, 16384, 16384), 0);  // gone
}

TEST(QuillmateSim, RefusesMoreScenariosThanReceiversAndUnknownNames) {
    for (const Lines& arguments : {Lines{"--count", "3", "--scenario", "success,no-rx,success,nonsense"},
                                   Lines{"--scenario", "success,no-rx"}, Lines{"--count", "2", "--scenario", "success,nonsense"}}) {
        Lines argv = {QUILLMATE_SIM_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess sim(argv);
        EXPECT_TRUE(sim.readAllLines(2000).empty()) << arguments.back();
        EXPECT_EQ(sim.wait(2000), 2) << arguments.back();
    }
}

TEST(QuillmateCli, ReflashesTheSimulatedReceiverLineForLine) {
    RunningSimulator sim({"--no-pacing"});
    ASSERT_FALSE(sim.slavePath.empty());
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
    const Lines lines = cli.readAllLines(60000);
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_EQ(lines, successLines(*comNumberOfDevice(sim.slavePath)));
}

// A receiver on a pseudo-terminal the COM table does not reach (a busy machine holds all the
// lower ones) is named by its path in every line a COM name would stand in, and is identified
// and re-flashed green by it; the trace and the report name it too.
TEST(QuillmateCli, AReceiverPastTheComTableIsIdentifiedAndReflashedByItsPath) {
    std::optional<testing::PseudoTerminalsTaken> taken(158);
    if (!taken->reached(158)) GTEST_SKIP() << "the system gives no pseudo-terminal numbered past /dev/pts/158";
    RunningSimulator sim({"--no-pacing"});
    taken.reset();  // the receiver keeps its number; other programs get the lower ones again
    const std::string& path = sim.slavePath;
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(comNumberOfDevice(path).has_value()) << path << ": a lower pseudo-terminal was freed meanwhile";
    ASSERT_FALSE(sim.otherLines.empty());
    EXPECT_EQ(sim.otherLines[0], "  type " + path + " into the window's port selector, or run: quillmate-cli --port " + path);

    ChildProcess identify({QUILLMATE_CLI_PATH, "--identify", "--port", path});
    const Lines identified = identify.readAllLines(30000);
    EXPECT_EQ(identify.wait(5000), 0);
    ASSERT_FALSE(identified.empty());
    EXPECT_EQ(identified.front(), "VCP found on " + path + ": []");
    EXPECT_EQ(identified.back(), "Done.");

    const std::string trace = ::testing::TempDir() + "quillmate-past-the-table-trace.txt";
    const std::string report = ::testing::TempDir() + "quillmate-past-the-table-report.json";
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", path, "--trace", trace, "--report", report});
    const Lines lines = cli.readAllLines(60000);
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_EQ(lines, testing::ns1030aSuccessLog(path + ": []"));
    std::ifstream traceIn(trace);
    const std::string traced((std::istreambuf_iterator<char>(traceIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(traced.find("; port " + path + "; started "), std::string::npos) << traced.substr(0, 300);
    EXPECT_NE(traced.find("open " + path + " -> 0"), std::string::npos) << traced.substr(0, 300);
    std::ifstream reportIn(report);
    const nlohmann::json json = nlohmann::json::parse(reportIn, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_EQ(json["ports"].size(), 1u);
    EXPECT_EQ(json["ports"][0]["port"], path);
    EXPECT_EQ(json["ports"][0]["device"], path);
    EXPECT_EQ(json["ports"][0]["com"], 0);
    EXPECT_EQ(json["ports"][0]["result"], "green");
}

struct FailureCase {
    const char* scenario;
    Lines lastLines;
};

TEST(QuillmateCli, ReportsFailuresWithExitStatusOne) {
    for (const FailureCase& c : {FailureCase{"no-rx", {"RX expected from GPS module", "Done."}},
                                 FailureCase{"unsupported-bridge",
                                             {"Pathwren Firmware 2.8",
                                              "This firmware version of Pathwren does not support writing to the GPS module"}}}) {
        RunningSimulator sim({"--no-pacing", "--scenario", c.scenario});
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
        const Lines lines = cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), 1) << c.scenario;
        ASSERT_GE(lines.size(), c.lastLines.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.lastLines.size()), lines.end()), c.lastLines) << c.scenario;
    }
}

TEST(QuillmateCli, UsageErrorsExitTwo) {
    const std::string file = ::testing::TempDir() + "quillmate-shared-output";
    for (const Lines& arguments :
         {Lines{"--bogus"}, Lines{"--port"}, Lines{"--port", "COM256"}, Lines{"--port", "/dev/null"},
          Lines{"--simulate", "--port", "COM3"}, Lines{"--port", "COM97", "--port", "/dev/pts/0"},
          Lines{"--simulate", "--report", "/dev/full"}, Lines{"--simulate", "--trace", "/dev/tty"},
          Lines{"--simulate", "--trace", file, "--report", file}}) {
        Lines argv = {QUILLMATE_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess cli(argv);
        EXPECT_TRUE(cli.readAllLines(2000).empty());
        EXPECT_EQ(cli.wait(2000), 2) << arguments[0];
    }
    // What cannot be a simulated receiver may not be declared one, whether it is absent (a
    // receiver's device) or present but no pseudo-terminal (/dev/null): refused at the start.
    for (const auto& [declaredDevice, arguments] :
         {std::pair<std::string, Lines>{"/dev/ttyACM0", {"--port", "COM65"}}, {"/dev/null", {"--port", "COM97"}},
          {"/dev/null", {"--watch", "--watch-count", "1"}}}) {
        testing::ChildOptions declaring;
        declaring.environment = {"QUILLMATE_SIMULATED_PORTS=" + declaredDevice};
        Lines argv = {QUILLMATE_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess declared(argv, declaring);
        EXPECT_TRUE(declared.readAllLines(2000).empty()) << declaredDevice;
        EXPECT_EQ(declared.wait(2000), 2) << declaredDevice << " declared simulated, " << arguments[0];
    }
    ChildProcess version({QUILLMATE_CLI_PATH, "--version"});
    const Lines lines = version.readAllLines(2000);
    EXPECT_EQ(version.wait(2000), 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "quillmate-cli 0.2.0");
    EXPECT_NE(lines[1].find("stand-in"), std::string::npos);
}

// A usage error is one line that names the mistake (a huge argument cut short) and points to
// --help; the whole usage text is for --help alone.
TEST(QuillmateCli, AUsageErrorIsOneShortLineForEveryProgram) {
    const std::string huge(100'000, 'x');
    const std::string hugeHost = "rfc2217://" + std::string(5'000, 'h') + ":3377";
    struct Case {
        Lines argv;
        std::string says;  // a part of the line
    };
    for (const Case& c : {Case{{QUILLMATE_CLI_PATH, "--bogus"}, "unknown argument: --bogus"},
                          Case{{QUILLMATE_CLI_PATH, "--port", ""}, "--port is empty"},
                          Case{{QUILLMATE_CLI_PATH, "--port", huge}, "--port xxxx"},
                          Case{{QUILLMATE_CLI_PATH, "--port", hugeHost}, "at most 253 characters"},
                          Case{{QUILLMATE_CLI_PATH, "--port", "RFC2217://127.0.0.1:0"}, "the port is a number"},
                          Case{{QUILLMATE_CLI_PATH, "--" + huge}, "unknown argument"},
                          // File options that would write nothing or lose a file, options that
                          // would do nothing, and values echoed so that they cannot be misread.
                          Case{{QUILLMATE_CLI_PATH, "--simulate", "--trace", ""}, "--trace is empty"},
                          Case{{QUILLMATE_CLI_PATH, "--simulate", "--report", "a.json", "--report", "b.json"},
                               "--report is given twice (a.json and b.json)"},
                          Case{{QUILLMATE_CLI_PATH, "--list-ports", "--port", "COM5"}, "--list-ports lists the ports and runs no session"},
                          Case{{QUILLMATE_CLI_PATH, "--port", "/nonexistent/ttyACM0"}, "/nonexistent/ttyACM0 does not exist"},
                          Case{{QUILLMATE_CLI_PATH, "--port", "COM\u0669\u0667"},
                               "\"COM\u0669\u0667\": a COM number is written in the digits 0 to 9"},
                          Case{{QUILLMATE_CLI_PATH, "--port", "/dev/ttyS0\nrm x"}, "\"/dev/ttyS0\\nrm x\""},
                          Case{{QUILLMATE_SIM_PATH, "--arrive-every", "5"}, "--arrive-every paces the receivers after the first"},
                          Case{{QUILLMATE_SIM_PATH, "--count", "1", "--arrive-every", "5"}, "with --count N, N of 2 or more"},
                          Case{{QUILLMATE_SIM_PATH, "--bogus"}, "--bogus"},
                          Case{{QUILLMATE_SIM_PATH, "--scenario", "no\nsuch"}, "no scenario named '\"no\\nsuch\"'"},
                          Case{{QUILLMATE_SIM_PATH, "--scenario", huge}, "no scenario named"}}) {
        testing::ChildOptions both;
        both.stderrToo = true;
        ChildProcess program(c.argv, both);
        const Lines lines = program.readAllLines(5000);
        EXPECT_EQ(program.wait(2000), 2) << c.says;
        ASSERT_EQ(lines.size(), 1u) << c.says << ": " << ::testing::PrintToString(lines).substr(0, 500);
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0].substr(0, 300);
        EXPECT_NE(lines[0].find("--help"), std::string::npos) << lines[0].substr(0, 300);
        EXPECT_LT(lines[0].size(), 1024u);
    }
}

struct SignalStage {
    const char* stage;
    std::vector<std::string> simulatorOptions;
    std::string lineBeforeSignal;
};

struct QuitSignal {
    const char* name;
    int number;
};

// What the test's name shows of its parameters.
void PrintTo(const SignalStage& stage, std::ostream* out) { *out << stage.stage; }
void PrintTo(const QuitSignal& signal, std::ostream* out) { *out << signal.name; }

// Interrupted by a signal before the firmware's write, the program winds the session down,
// releases the bridge (300 bit/s held for its whole pause) and only then exits, with 128 +
// the signal. One test per signal and stage, so they run side by side.
class SignalBeforeTheWrite : public ::testing::TestWithParam<std::tuple<QuitSignal, SignalStage>> {};

TEST_P(SignalBeforeTheWrite, WindsDownReleasesTheBridgeAndExitsWithItsStatus) {
    const auto& [signal, stage] = GetParam();
    RunningSimulator sim(stage.simulatorOptions);  // paced, as a real receiver
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
    bool reached = false;
    while (auto line = cli.readLine(30000))
        if ((reached = line->ends_with(stage.lineBeforeSignal))) break;
    ASSERT_TRUE(reached);
    cli.signal(signal.number);
    const Lines rest = cli.readAllLines(10000);
    EXPECT_EQ(cli.wait(5000), 128 + signal.number);
    if (std::string_view(stage.stage) != "connecting") {
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.back(), "Done.");
    }
    EXPECT_TRUE(bridgeTakesCommands(sim.slavePath));
}

INSTANTIATE_TEST_SUITE_P(
    QuillmateCli, SignalBeforeTheWrite,
    ::testing::Combine(::testing::Values(QuitSignal{"SIGINT", SIGINT}, QuitSignal{"SIGTERM", SIGTERM},
                                         QuitSignal{"SIGHUP", SIGHUP}),
                       ::testing::Values(SignalStage{"connecting", {}, "opened..."},
                                         SignalStage{"identifying", {"--scenario", "silent-module"},
                                                     "Detecting GPS module..."})),
    [](const auto& test) { return std::string(std::get<0>(test.param).name) + "_while_" + std::get<1>(test.param).stage; });

// Runs quillmate-cli --identify against the receiver: how the module answers after a stop.
Lines identifyAfterwards(const std::string& slavePath, int& status) {
    ChildProcess identify({QUILLMATE_CLI_PATH, "--identify", "--port", slavePath});
    const Lines lines = identify.readAllLines(30000);
    status = identify.wait(5000);
    return lines;
}

// Signals the programs as a user or a dropped terminal would, during the application's
// transfer at the line's real speed.
Lines signalDuringTheApplication(const std::string& slavePath, const std::vector<int>& signals, int& status) {
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", slavePath});
    Lines lines;
    while (auto line = cli.readLine(30000)) {
        lines.push_back(*line);
        if (line->ends_with("Bytes to program: 428072")) break;
    }
    usleep(300000);
    for (int number : signals) {
        cli.signal(number);
        usleep(200000);
    }
    const Lines rest = cli.readAllLines(200000);
    lines.insert(lines.end(), rest.begin(), rest.end());
    status = cli.wait(5000);
    return lines;
}

bool has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// One SIGINT or a hang-up during the write lets the write finish: the module restarts on the
// new firmware, the bridge is released, and the exit status is the signal's.
TEST(QuillmateCli, OneQuitDuringTheWriteFinishesTheWriteThenStops) {
    struct Run {
        int signal;
        RunningSimulator sim{{}};
        Lines lines;
        int status = -1;
    };
    Run runs[2];
    runs[0].signal = SIGINT;
    runs[1].signal = SIGHUP;
    std::vector<std::thread> threads;
    for (Run& run : runs)  // together: each takes the rest of a paced transfer
        threads.emplace_back([&run] { run.lines = signalDuringTheApplication(run.sim.slavePath, {run.signal}, run.status); });
    for (auto& thread : threads) thread.join();
    for (Run& run : runs) {
        SCOPED_TRACE(run.signal == SIGINT ? "SIGINT" : "SIGHUP");
        EXPECT_EQ(run.status, 128 + run.signal);
        EXPECT_TRUE(has(run.lines, "GPS module reported programming ok"));
        EXPECT_FALSE(has(run.lines, "GPS module has rebooted and is sending data ok"));
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "Done.");
        int status = -1;
        const Lines identified = identifyAfterwards(run.sim.slavePath, status);
        EXPECT_EQ(status, 0);  // the bridge was released and the module runs its new firmware
        EXPECT_TRUE(has(identified, "Nemerix GPS module with firmware 4.0.13_PROD detected"));
    }
}

// A second SIGINT stops at once: no frame byte reaches the bridge after its release, so the
// next session finds the bridge taking commands (and the module, as the sentence warned, gone).
TEST(QuillmateCli, ASecondQuitDuringTheWriteStopsAtOnceAndNothingFollowsTheRelease) {
    RunningSimulator sim({});
    int status = -1;
    const Lines lines = signalDuringTheApplication(sim.slavePath, {SIGINT, SIGINT}, status);
    EXPECT_EQ(status, 130);
    EXPECT_FALSE(has(lines, "GPS module reported programming ok"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Done.");
    const Lines identified = identifyAfterwards(sim.slavePath, status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(has(identified, "Supported Pathwren Firmware detected"));
    EXPECT_TRUE(has(identified, "No response or no Nemerix GPS module"));
}

TEST(QuillmateCli, ABrokenStdoutNeitherStopsNorShortensTheSession) {
    RunningSimulator sim({"--no-pacing"});
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
    ASSERT_TRUE(cli.readLine(5000).has_value());
    cli.closeStdout();  // the reader went away, as `quillmate-cli | head -1` does
    EXPECT_EQ(cli.wait(60000), 0);  // confirmed all the same
    EXPECT_TRUE(bridgeTakesCommands(sim.slavePath));
}

TEST(QuillmateCli, WithStdoutClosedOnlyProtocolBytesReachThePort) {
    // The test plays the receiver's side of the line itself and records every byte.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    testing::ChildOptions closedStdout;
    closedStdout.stdoutClosed = true;
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", name}, closedStdout);
    std::string received;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
    }
    cli.signal(SIGKILL);
    close(master);
    ASSERT_FALSE(received.empty());
    std::string probes;
    while (probes.size() < received.size()) probes += "&A\r\n";
    EXPECT_EQ(received, probes.substr(0, received.size()));
}

// A real receiver relayed through a pseudo-terminal: the relay here is the test's own
// simulated receiver, which is not quillmate-sim.
struct Relay {
    sim::PtyReceiver receiver;
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit Relay(sim::ReceiverConfig config = unpaced()) : receiver(std::move(config)) {
        if (receiver.open()) thread = std::thread([this] { receiver.serve(stop); });
    }
    ~Relay() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    static sim::ReceiverConfig unpaced() {
        sim::ReceiverConfig config;
        config.pacing = false;
        return config;
    }
    bool sawBootLoaderByte() const {
        for (const auto& write : receiver.receiver().seen().writes) {
            const std::string text(write.bytes.begin(), write.bytes.end());
            if (text.starts_with("$PNMRX601") || text == "..........NM" || text.starts_with(".SP") ||
                text.starts_with(".BT") || text == "EX")
                return true;
        }
        return false;
    }
};

TEST(QuillmateCli, StandInImagesGoOnlyToARelayDeclaredSimulated) {
    {
        Relay relay;
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", relay.receiver.slavePath()});
        const Lines lines = cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), 1);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
                  (Lines{"Nemerix GPS module with firmware 4.0.13_PROD detected",
                         "Stand-in firmware images: this build does not write to a real receiver", "Done."}));
        relay.stop = true;
        relay.thread.join();
        EXPECT_FALSE(relay.sawBootLoaderByte());
        EXPECT_TRUE(relay.receiver.receiver().seen().saw("released"));
    }
    {
        Relay relay;
        testing::ChildOptions declared;
        declared.environment = {"QUILLMATE_SIMULATED_PORTS=" + relay.receiver.slavePath()};
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", relay.receiver.slavePath()}, declared);
        const Lines lines = cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Done.");
        relay.stop = true;
        relay.thread.join();
        EXPECT_EQ(relay.receiver.receiver().seen().images.size(), 2u);
    }
}

// Another program on a pseudo-terminal's slave is a second user of the device, whoever plays
// its master: `sleep 30 < /dev/pts/N` beside this test's relay is refused by name before a
// byte or a rate reaches the line, and the listing says the same. The player's own hold on
// the slave (the relay's here, quillmate-sim's) is none: with quillmate-sim alone it opens.
TEST(QuillmateCli, APseudoTerminalWhoseSlaveAnotherProgramHoldsIsRefusedByNameAndNothingReachesTheLine) {
    Relay relay;
    const std::string slave = relay.receiver.slavePath();
    ChildProcess holder({"/bin/sh", "-c", "exec sleep 30 < " + slave});
    bool holding = false;
    for (int i = 0; i < 200 && !holding; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        std::error_code error;
        holding = std::filesystem::read_symlink("/proc/" + std::to_string(holder.pid()) + "/fd/0", error) == slave;
    }
    ASSERT_TRUE(holding);
    const std::string sleeper = "sleep (pid " + std::to_string(holder.pid()) + ")";
    testing::ChildOptions withStderr;
    withStderr.stderrToo = true;
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", slave, "--identify"}, withStderr);
    const Lines lines = cli.readAllLines(15000);
    EXPECT_EQ(cli.wait(5000), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "quillmate-cli: " + slave + ": busy, held by " + sleeper), lines.end())
        << ::testing::PrintToString(lines);
    ChildProcess list({QUILLMATE_CLI_PATH, "--list-ports"});
    const Lines listed = list.readAllLines(10000);
    EXPECT_EQ(list.wait(5000), 0);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const std::string& l) {
        return l.find("  " + slave + "  ") != std::string::npos && l.ends_with("[busy: held by " + sleeper + "]");
    })) << ::testing::PrintToString(listed);
    relay.stop = true;
    relay.thread.join();
    EXPECT_TRUE(relay.receiver.receiver().seen().writes.empty());
    const auto& rates = relay.receiver.receiver().seen().ratesSeen;
    EXPECT_EQ(std::find(rates.begin(), rates.end(), 19200u), rates.end()) << "the open's rate reached the line";

    RunningSimulator simulator({"--no-pacing"});
    ASSERT_FALSE(simulator.slavePath.empty());
    ChildProcess alone({QUILLMATE_CLI_PATH, "--port", simulator.slavePath, "--identify"});
    alone.readAllLines(15000);
    EXPECT_EQ(alone.wait(5000), 0);
}

// A line another program left at another rate: the session's close leaves it at the rate
// the session left it, so the receiver sees the release's return to 9600 and the last
// command whole, whatever rate the line was found at.
TEST(QuillmateCli, ALineFoundAtAnotherRateStillSeesTheReleaseAndTheLastCommandWhole) {
    struct Case {
        const char* receiver;
        speed_t foundAt;
        bool legacyUnsupported;  // the session ends on &D, written right before the close
    };
    for (const Case& c : {Case{"2.9", B300, false}, Case{"2.9", B38400, false}, Case{"1.3", B300, true},
                          Case{"1.3", B38400, true}}) {
        const std::string row = std::string(c.receiver) + " found at " + std::to_string(c.foundAt == B300 ? 300 : 38400);
        sim::ReceiverConfig config;
        if (c.legacyUnsupported) {
            config.legacyBridge = true;
            config.versionRecord[1] = 1;
            config.versionRecord[0] = 3;
        }
        Relay relay(config);  // keeps line time, as a real receiver does
        {
            UniqueFd line(::open(relay.receiver.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
            ASSERT_TRUE(line) << row;
            termios found{};
            ASSERT_EQ(tcgetattr(line.get(), &found), 0);
            cfsetispeed(&found, c.foundAt);
            cfsetospeed(&found, c.foundAt);
            ASSERT_EQ(tcsetattr(line.get(), TCSANOW, &found), 0);
        }
        ChildProcess cli({QUILLMATE_CLI_PATH, "--identify", "--port", relay.receiver.slavePath()});
        const Lines lines = cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), c.legacyUnsupported ? 1 : 0) << row;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the receiver looks at the line again
        relay.stop = true;
        relay.thread.join();
        const sim::Observations& seen = relay.receiver.receiver().seen();
        ASSERT_FALSE(seen.ratesSeen.empty()) << row;
        EXPECT_EQ(seen.ratesSeen.back(), 9600u) << row;  // nothing after the session's last rate
        if (c.legacyUnsupported) {
            ASSERT_FALSE(seen.events.empty()) << row;
            EXPECT_EQ(seen.events.back(), "&D") << row;
        } else {
            const auto lastRelease = std::find(seen.ratesSeen.rbegin(), seen.ratesSeen.rend(), 300u);
            ASSERT_NE(lastRelease, seen.ratesSeen.rend()) << row;
            EXPECT_EQ(std::vector<unsigned>(lastRelease.base() - 1, seen.ratesSeen.end()), (std::vector<unsigned>{300, 9600}))
                << row;
            EXPECT_TRUE(seen.saw("released")) << row;
        }
    }
}

// A program that still holds the line after the session (here the test, as a relay or a
// terminal would) hears the receiver, and the receiver hears nothing from the line
// discipline: no byte of its sentences comes back, whether its bridge stays in pass-through
// after the session (a legacy bridge) or the next program's &D puts it there again.
TEST(QuillmateCli, AfterTheSessionTheReceiverHearsNoEchoOfItsSentences) {
    struct Case {
        const char* bridge;
        std::uint8_t major;
        std::uint8_t minor;
        bool legacy;
    };
    for (const Case& c : {Case{"1.4", 1, 4, true}, Case{"1.5", 1, 5, true}, Case{"2.9", 2, 9, false}}) {
        sim::ReceiverConfig config = Relay::unpaced();
        config.legacyBridge = c.legacy;
        config.versionRecord[1] = c.major;
        config.versionRecord[0] = c.minor;
        config.positionInterval = sim::ms(100);
        Relay relay(config);
        const std::string path = relay.receiver.slavePath();
        {  // as a terminal leaves it: cooked, echo, CR/LF translation both ways
            UniqueFd line(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
            ASSERT_TRUE(line) << c.bridge;
            termios found{};
            ASSERT_EQ(tcgetattr(line.get(), &found), 0);
            found.c_lflag |= ICANON | ISIG | ECHO | ECHOE | ECHOK | ECHOCTL;
            found.c_iflag |= ICRNL;
            found.c_oflag |= OPOST | ONLCR;
            ASSERT_EQ(tcsetattr(line.get(), TCSANOW, &found), 0);
        }
        ChildProcess cli({QUILLMATE_CLI_PATH, "--identify", "--port", path});
        cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), 0) << c.bridge;

        UniqueFd holder(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_TRUE(holder) << c.bridge;
        if (!c.legacy) {  // released: the next program asks for pass-through
            const std::string passThrough = "&D\r\n";
            ASSERT_EQ(::write(holder.get(), passThrough.data(), passThrough.size()), static_cast<ssize_t>(passThrough.size()));
        }
        // The module's position sentences start again a second after its status; the line is
        // held until two have come (and a little longer, for the receiver to read an echo).
        std::string heard;
        const auto sentences = [&heard] {
            std::size_t count = 0;
            for (std::size_t at = heard.find("$GPGGA,"); at != std::string::npos; at = heard.find("$GPGGA,", at + 1)) ++count;
            return count;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
        while (sentences() < 2 && std::chrono::steady_clock::now() < end) {
            pollfd p{holder.get(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(holder.get(), chunk, sizeof chunk);
            if (n > 0) heard.append(chunk, static_cast<std::size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        relay.stop = true;
        relay.thread.join();
        EXPECT_NE(heard.find("$GPGGA,"), std::string::npos) << c.bridge << ": the line carried no sentence";
        const sim::Observations& seen = relay.receiver.receiver().seen();
        const std::string received(seen.received.begin(), seen.received.end());
        EXPECT_EQ(received.find("GPGGA"), std::string::npos) << c.bridge;
        EXPECT_TRUE(seen.violations.empty()) << c.bridge << ": " << seen.violations.front();
    }
}

TEST(QuillmateCli, AnAbsentDeviceIsTheSameFailureByPathAsByComNumber) {
    for (const char* port : {"/dev/ttyUSB31", "COM64"}) {
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", port});
        const Lines lines = cli.readAllLines(10000);
        EXPECT_EQ(cli.wait(5000), 1) << port;
        EXPECT_EQ(lines, (Lines{"VCP found on COM64: []", "The port could not be opened"})) << port;
    }
}

// Three receivers at once, one of which fails: every line carries its port, a summary ends
// the run, the exit status says not all were confirmed, and the report holds all three.
// Several sessions on their threads and a quit signal arriving mid-run (the ThreadSanitizer
// build runs this one): every session stops by the quit rule and releases its bridge.
// Something on the line that never stops sending (a byte every 5 ms) holds neither memory
// nor the program: one Ctrl-C ends it within a second. How the probing ends by itself is
// tested in virtual time.
TEST(QuillmateCli, AChatteringLineIsBoundedInMemoryAndOneSignalStopsIt) {
    RunningSimulator sim({"--scenario", "chatter"});
    ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath});
    bool opened = false;
    while (auto line = cli.readLine(10000))
        if ((opened = line->ends_with("opened..."))) break;
    ASSERT_TRUE(opened);
    usleep(2'000'000);  // inside the probing, the line never quiet
    cli.signal(SIGINT);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cli.wait(5000), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(cli.usage().ru_maxrss, 20 * 1024) << "peak memory in KB";
}

TEST(QuillmateCli, SeveralReceiversStopTogetherOnOneSignal) {
    RunningSimulator sim({"--no-pacing", "--count", "3"});
    std::vector<std::string> paths = {sim.slavePath};
    for (const std::string& line : sim.otherLines) {
        const std::string prefix = "quillmate-sim: simulated receiver on ";
        if (line.starts_with(prefix)) paths.push_back(line.substr(prefix.size()));
    }
    ASSERT_EQ(paths.size(), 3u);
    std::vector<std::string> arguments = {QUILLMATE_CLI_PATH};
    for (const std::string& path : paths) arguments.insert(arguments.end(), {"--port", path});
    ChildProcess cli(arguments);
    bool reached = false;
    while (auto line = cli.readLine(30000))
        if ((reached = line->ends_with("Detecting GPS module..."))) break;
    ASSERT_TRUE(reached);
    cli.signal(SIGTERM);
    const Lines rest = cli.readAllLines(30000);
    EXPECT_EQ(cli.wait(10000), 128 + SIGTERM);
    for (const std::string& path : paths) EXPECT_TRUE(bridgeTakesCommands(path)) << path;
}

TEST(QuillmateCli, SeveralReceiversAtOnceWithASummaryAndAReport) {
    RunningSimulator sim({"--no-pacing", "--count", "3", "--scenario", "success,no-rx,no-status-after-reset"});
    std::vector<std::string> paths = {sim.slavePath};
    for (const std::string& line : sim.otherLines) {
        const std::string prefix = "quillmate-sim: simulated receiver on ";
        if (line.starts_with(prefix)) paths.push_back(line.substr(prefix.size()));
    }
    ASSERT_EQ(paths.size(), 3u);
    const std::string report = ::testing::TempDir() + "quillmate-report.json";
    std::vector<std::string> arguments = {QUILLMATE_CLI_PATH, "--report", report};
    std::vector<int> coms;
    for (const std::string& path : paths) {
        arguments.insert(arguments.end(), {"--port", path});
        coms.push_back(*comNumberOfDevice(path));
    }
    // stdout carries the log and nothing else: the summary ends stderr.
    testing::ChildOptions errorsToFile;
    errorsToFile.stderrFile = ::testing::TempDir() + "quillmate-several-stderr.txt";
    ChildProcess cli(arguments, errorsToFile);
    const Lines lines = cli.readAllLines(60000);
    EXPECT_EQ(cli.wait(5000), 1);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Summary:"), lines.end());
    Lines errors;
    std::ifstream errorStream(errorsToFile.stderrFile);
    for (std::string line; std::getline(errorStream, line);) errors.push_back(line);
    for (int com : coms) {
        const std::string prefix = "[COM" + std::to_string(com) + "] ";
        EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + "Done."), lines.end()) << prefix;
    }
    const std::string failed = "[COM" + std::to_string(coms[1]) + "] RX expected from GPS module";
    EXPECT_NE(std::find(lines.begin(), lines.end(), failed), lines.end());
    const auto summary = std::find(errors.begin(), errors.end(), "Summary:");
    ASSERT_NE(summary, errors.end());
    ASSERT_EQ(errors.end() - summary, 4);
    EXPECT_EQ(summary[1], "  COM" + std::to_string(coms[0]) + "  ok  green");
    EXPECT_EQ(summary[2], "  COM" + std::to_string(coms[1]) + "  FAILED  flash-not-started");
    EXPECT_EQ(summary[3], "  COM" + std::to_string(coms[2]) + "  FAILED  not-confirmed");

    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["version"], "0.2.0");
    ASSERT_EQ(json["ports"].size(), 3u);
    EXPECT_EQ(json["ports"][0]["result"], "green");
    EXPECT_EQ(json["ports"][0]["device"], paths[0]);
    EXPECT_EQ(json["ports"][0]["port"], "COM" + std::to_string(coms[0]));
    EXPECT_EQ(json["ports"][0]["com"], coms[0]);
    EXPECT_EQ(json["ports"][0]["bridgeFirmware"], "Pathwren Firmware 2.9");
    EXPECT_EQ(json["ports"][0]["moduleVersionBefore"], "NemeriX NS1030A, SW Release Version 4.0.13_PROD");
    EXPECT_EQ(json["ports"][0]["imageSet"], "NS1030A");
    EXPECT_EQ(json["ports"][0]["ending"], "confirmed");
    EXPECT_EQ(json["ports"][1]["result"], "not green");
    EXPECT_EQ(json["ports"][1]["ending"], "flash-not-started");
    EXPECT_EQ(json["ports"][1]["log"].size(), 10u);
    // Written, but the module never reported after its reset: not green, and said so.
    EXPECT_EQ(json["ports"][2]["result"], "not green");
    EXPECT_EQ(json["ports"][2]["ending"], "not-confirmed");
    EXPECT_EQ(json["ports"][2]["interrupted"], false);
    EXPECT_TRUE(json["ports"][2]["closing"].get<std::string>().starts_with(
        "The new firmware was written but the module did not confirm its restart and reset"));
}

// The last line and the exit status tell the same end: a quit whose write then failed by
// itself ends as that failure, and the command its sentence gives, run as printed, reaches
// the same receiver; a confirmed re-flash whose report could not be written says last why
// its status is 1.
TEST(QuillmateCli, TheLastLineAndTheExitStatusTellTheSameEnd) {
    {
        RunningSimulator sim({"--no-pacing", "--scenario", "almanac-stall"});
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath}, {.stderrToo = true});
        while (auto line = cli.readLine(30000))
            if (line->ends_with("Programming Almanac...")) break;
        cli.signal(SIGINT);
        const Lines rest = cli.readAllLines(30000);
        EXPECT_EQ(cli.wait(5000), 1);
        ASSERT_FALSE(rest.empty());
        const std::string& sentence = rest.back();
        EXPECT_TRUE(sentence.starts_with("Re-flashing failed while the almanac was being written")) << sentence;
        const std::string command = "(quillmate-cli --identify --port " + sim.slavePath + ")";
        ASSERT_NE(sentence.find(command), std::string::npos) << sentence;
        // As printed: the receiver is not re-plugged here, so its module stays silent, but the
        // command reaches it (Auto would not look for a pseudo-terminal).
        ChildProcess identify({QUILLMATE_CLI_PATH, "--identify", "--port", sim.slavePath});
        const Lines lines = identify.readAllLines(30000);
        EXPECT_EQ(identify.wait(5000), 1);
        EXPECT_TRUE(has(lines, "COM" + std::to_string(*comNumberOfDevice(sim.slavePath)) + ": [] opened...")) << lines.front();
    }
    {
        RunningSimulator sim({"--no-pacing"});
        const auto folder = std::filesystem::temp_directory_path() / ("quillmate-lost-report-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ChildProcess cli({QUILLMATE_CLI_PATH, "--port", sim.slavePath, "--report", (folder / "report.json").string()},
                         {.stderrToo = true});
        ASSERT_TRUE(cli.readLine(30000).has_value());  // the report's folder was checked before this line
        std::filesystem::remove_all(folder);
        const Lines rest = cli.readAllLines(60000);
        EXPECT_EQ(cli.wait(5000), 1);
        ASSERT_GE(rest.size(), 2u);
        EXPECT_TRUE(rest[rest.size() - 2].starts_with("quillmate-cli: cannot write the report to ")) << rest[rest.size() - 2];
        EXPECT_EQ(rest.back(), "Exit status 1: the re-flash was confirmed, but the report was not written whole (see above).");
    }
}

TEST(QuillmateCli, IdentifyExitsZeroOnlyWhenTheModuleWasIdentified) {
    for (const auto& [scenario, status] : {std::pair{"success", 0}, std::pair{"unknown-version", 1}}) {
        RunningSimulator sim({"--no-pacing", "--scenario", scenario});
        ChildProcess cli({QUILLMATE_CLI_PATH, "--identify", "--port", sim.slavePath});
        const Lines lines = cli.readAllLines(30000);
        EXPECT_EQ(cli.wait(5000), status) << scenario;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Done.");
    }
}

TEST(QuillmateCli, SimulateRunsACompletePacedReflash) {
    ChildProcess cli({QUILLMATE_CLI_PATH, "--simulate"});
    const Lines lines = cli.readAllLines(200000);
    EXPECT_EQ(cli.wait(10000), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Done.");
    EXPECT_EQ(lines.size(), 19u);
}

}  // namespace
}  // namespace quillmate
